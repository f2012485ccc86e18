#!/usr/bin/env python3
"""Stand-in for the maker's server, for tests and the demo build.

HTTPS on 127.0.0.1 only, with certificates made at start by the openssl command. It serves the
index file, the pay-station package (built at start from the record layouts) and the plain files,
the two folders behind basic authentication, the REST methods (wire format:
docs/server-protocol.md), the uploads and generated map tiles, and a control endpoint that forces failures, slow or held answers and reports
what the server received.

    stand_in_server.py --dir DIR [--port N] [--demo]

prints "READY <port>" once it listens and stops when its standard input closes.
"""
import argparse
import base64
import datetime
import hashlib
import io
import json
import os
import shutil
import socket
import ssl
import struct
import subprocess
import sys
import threading
import time
import urllib.parse
import zipfile
import zlib
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

DOMAIN = "brastavik.test"
WWW = "www." + DOMAIN
ISSUER_ONE = "Brastavik Test Issuing Authority One"
ROGUE_ISSUER = "Zscaler Root CA"
API_LOGIN = ("api", "test-api-pass")
FOLDER_LOGINS = {"kavlon": ("kavlon", "kavlon-pass"), "quindle": ("quindle", "quindle-pass")}
# The geocoding service lives outside the maker's domain, on a host of its own.
GEOCODER_HOST = "maps.elsewhere.test"
GEOCODER_PATH = "/maps/api/geocode/xml"
REST_PREFIX = "/api/server.dll/datasnap/rest/TServerMethods1/"
MAX_BODY = 64 * 1024 * 1024

DEFAULT_INDEX = (
    "; Brastavik Resbok\r\n"
    "CURR_WIN64_VER 4.2.0\r\n"
    "CURR_WIN64_BETA 4.3.0b1\r\n"
    "MIN_WIN64_VER 4.0.0\r\n"
    "LATEST_WIN64_VERSION https://www.brastavik.test/software/ResbokInstall.exe\r\n"
    "PAY_VER 12\r\n"
    "KAVLON_FW 7\r\n"
    "KAVLON_GPRS_FW 3\r\n"
    "ZENTRAVOX_FW 2\r\n"
)


# --- pay-station package ----------------------------------------------------------------------
# "PayDef.zip" holds three flat tables of little-endian records without a header: text fields
# are 128 UTF-16 units, NUL-padded; dates are days since 1899-12-30 as 64-bit floats.

def day_number(year, month, day):
    return float((datetime.date(year, month, day) - datetime.date(1899, 12, 30)).days)


def day_fraction(hours, minutes):
    return (hours * 60 + minutes) / 1440.0


def text128(text):
    data = text.encode("utf-16-le")[:254]
    return data + b"\0" * (256 - len(data))


def pay_station(name, lat, lon, schedule):
    # Both points the same; the second one is what passages are matched against.
    return struct.pack("<4f", lat, lon, lat, lon) + text128(name) + struct.pack("<B3x", schedule)


def pay_schedule(name, flags, definitions):
    indexes = list(definitions) + [-1] * (64 - len(definitions))
    return text128(name) + struct.pack("<I64h", flags, *indexes)


def pay_definition(name, day_code, start, end, price):
    prices = [0.0, 0.0, 0.0, float(price)] + [0.0] * 12
    return (text128(name) + struct.pack("<BB6x", 0, day_code)
            + struct.pack("<6d", day_number(2013, 1, 1), day_number(2099, 12, 31),
                          day_number(2000, 1, 1), day_number(2000, 12, 31),
                          day_fraction(*start), day_fraction(*end))
            + struct.pack("<16f", *prices))


# A city schedule (60-minute rule and daily maximum, weekdays that are not holidays or eves) and
# a free one.
PAY_TIMES = [((6, 0), (6, 29), 9), ((6, 30), (6, 59), 16), ((7, 0), (7, 59), 22), ((8, 0), (8, 29), 16),
             ((8, 30), (14, 59), 9), ((15, 0), (15, 29), 16), ((15, 30), (16, 59), 22), ((17, 0), (17, 59), 16),
             ((18, 0), (18, 29), 9)]


START_PAGE = """<html><head><meta charset="utf-8"><title>Resbok</title></head>
<body style="font-family: sans-serif">
<h2><img src="img/resbok_logo.png" width="48" height="48"> V&auml;lkommen till Resbok</h2>
<p>Din elektroniska k&ouml;rjournal f&ouml;r Zentravox och Kavlon.</p>
<ul>
<li><a href="https://www.brastavik.test/nyheter.htm">Nyheter i denna version</a></li>
<li><a href="https://www.brastavik.test/support.htm">Support och vanliga fr&aring;gor</a></li>
<li><a href="mailto:support@brastavik.test">support@brastavik.test</a></li>
</ul>
<p><img src="https://images.elsewhere.test/tracker.png"></p>
</body></html>
"""


def png_square(size, rgb):
    """A plain square picture, made without any imaging library."""
    raw = b"".join(b"\x00" + bytes(rgb) * size for _ in range(size))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", size, size, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw))
            + chunk(b"IEND", b""))


def pay_package():
    stations = (pay_station("Tingstadstunneln", 57.72050, 11.98000, 0)
                + pay_station("Lindholmsallén", 57.70760, 11.93880, 0)
                + pay_station("Infartsparkering Olskroken", 57.71900, 11.99700, 1))
    schedules = pay_schedule("Trängselskatt Göteborg", 0b110, range(len(PAY_TIMES))) \
        + pay_schedule("Avgiftsfri", 0b10000, [])
    definitions = b"".join(pay_definition("%02d:%02d-%02d:%02d" % (*start, *end), 1, start, end, price)
                           for start, end, price in PAY_TIMES)
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in (("PayStation.dat", stations), ("PaySchedule.dat", schedules), ("PayDef.dat", definitions)):
            z.writestr(zipfile.ZipInfo(name, date_time=(2024, 1, 1, 0, 0, 0)), data, zipfile.ZIP_DEFLATED)
    return out.getvalue()


# --- map tiles ---------------------------------------------------------------------------------
# "/maptiles/{z}/{x}/{y}.png": 256 x 256 PNG tiles in two plain colours like a chequerboard
# ((x + y) even: TILE_EVEN, odd: TILE_ODD) with a darker line along the top and left edges.

TILE_EVEN = (0xC8, 0xE6, 0xC8)
TILE_ODD = (0xB4, 0xD7, 0xE6)
TILE_EDGE = (0x78, 0x8C, 0x78)
TILES = {}


def png(width, height, rows):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    raw = b"".join(b"\0" + row for row in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def tile_png(odd):
    if odd not in TILES:
        fill = bytes(TILE_ODD if odd else TILE_EVEN)
        edge = bytes(TILE_EDGE)
        rows = [edge * 256] + [edge + fill * 255] * 255
        TILES[odd] = png(256, 256, rows)
    return TILES[odd]
# --- position databases ------------------------------------------------------------------------
# "kavlon.txt" offers one database for the simulator's default second-family unit (loader 6.2,
# config 00 00, software 0E, firmware 1.9); "quindle/Zentravox.zip" holds first-family records.

KAVLON_LIST = ("; position databases\r\nMIN_VER 1.0\r\nCURRENT_VER 1.9\r\n"
               "DB 060200000E0109 Demo.bin 0001 01\r\nNAME_DB 01 Fartkameror Sverige\r\n")
DEMO_CAMERAS = [(57.72050, 11.98000, 50), (59.33000, 18.06000, 70), (55.60500, 13.00300, 40)]


# --- firmware for the demo's recorders -------------------------------------------------------
# The simulated recorders take the version from image bytes 16 and 17 when they restart.

def kavlon_firmware(hi, lo, description, image_size=246784):
    image = bytearray((i * 7 + 3) & 0xFF for i in range(image_size))
    image[16], image[17] = hi, lo
    image[image_size - 962:image_size - 954] = bytes(8)  # a general image
    x = 0
    for b in image[:-1]:
        x ^= b
    image[-1] = x
    trailer = description.encode("cp1252")[:127]
    return bytes(image) + trailer + bytes(128 - len(trailer))


def zentravox_firmware(hi, lo, hardware):
    image = bytearray((i * 5 + 1) & 0xFF for i in range(24272))
    image[9] = hardware
    image[12:16] = bytes(4)
    image[16], image[17] = hi, lo
    return bytes(image) + struct.pack("<H", sum(image) & 0xFFFF)


# The journal area of the unit the database is made for: 20,000 points of 19 bytes from 0x300000,
# as the simulated recorder keeps them. The install writes this index over the unit's, so it must
# describe the unit's own journal.
JOURNAL_START, JOURNAL_POINTS, JOURNAL_POINT_SIZE = 0x300000, 20000, 19


def kavlon_database():
    """A flash image: the 162-byte index (cameras, the journal), then the camera records."""
    cameras = b"".join(struct.pack("<ffBB", lat, lon, speed, 0x01) for lat, lon, speed in DEMO_CAMERAS)
    start, stop = 0x200, 0x200 + 10 * 100 - 1
    journal_stop = JOURNAL_START + JOURNAL_POINTS * JOURNAL_POINT_SIZE - 1
    index = bytes([1, 2]) + bytes([0]) + start.to_bytes(3, "little") + stop.to_bytes(3, "little") \
        + len(DEMO_CAMERAS).to_bytes(3, "little") \
        + bytes([1]) + JOURNAL_START.to_bytes(3, "little") + journal_stop.to_bytes(3, "little") \
        + JOURNAL_POINTS.to_bytes(3, "little")
    image = bytearray(b"\xff" * 0x600)
    image[:len(index)] = index
    image[start:start + len(cameras)] = cameras
    return zip_of("Demo.bin", bytes(image))


def recorder_float(value):
    """The first family's 4-byte float: exponent byte, sign with the top mantissa bits, the rest."""
    bits = struct.unpack("<I", struct.pack("<f", value))[0]
    return bytes([(bits >> 23) & 0xFF, ((bits >> 24) & 0x80) | ((bits >> 16) & 0x7F), (bits >> 8) & 0xFF, bits & 0xFF])


def zentravox_database():
    records = b""
    for lat, lon, speed in DEMO_CAMERAS:
        record = bytearray(330)
        record[0:4] = recorder_float(lat)
        record[4:8] = recorder_float(lon)
        record[18] = 1
        record[20:22] = speed.to_bytes(2, "little")
        record[22:32] = b"Fartkamera"
        record[298:300] = b"se"
        record[320] = 0x01
        records += bytes(record)
    return zip_of("Zentravox.OUT", records)


def zip_of(name, data):
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr(zipfile.ZipInfo(name, date_time=(2026, 3, 19, 10, 30, 0)), data, zipfile.ZIP_DEFLATED)
    return out.getvalue()


# --- certificates ------------------------------------------------------------------------------

def openssl(*args, cwd):
    subprocess.run(["openssl", *args], cwd=cwd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


def write(path, text):
    with open(path, "w", encoding="ascii") as f:
        f.write(text)


def make_key(cwd, name):
    openssl("genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256", "-out", name + ".key", cwd=cwd)


def make_authority(cwd, name, cn, signer=None):
    """A CA certificate; self-signed when there is no signer."""
    make_key(cwd, name)
    write(os.path.join(cwd, name + ".ext"),
          "basicConstraints=critical,CA:true\nkeyUsage=critical,keyCertSign,cRLSign\n"
          "subjectKeyIdentifier=hash\n")
    if signer is None:
        openssl("req", "-x509", "-new", "-key", name + ".key", "-subj", "/O=Brastavik Test/CN=" + cn,
                "-days", "30", "-out", name + ".crt", "-extensions", "v3_ca", cwd=cwd)
        return
    openssl("req", "-new", "-key", name + ".key", "-subj", "/O=Test Authorities/CN=" + cn, "-out", name + ".csr",
            cwd=cwd)
    openssl("x509", "-req", "-in", name + ".csr", "-CA", signer + ".crt", "-CAkey", signer + ".key",
            "-CAcreateserial", "-days", "30", "-extfile", name + ".ext", "-out", name + ".crt", cwd=cwd)


def make_leaf(cwd, name, cn, dns, signer, expired=False):
    make_key(cwd, name)
    openssl("req", "-new", "-key", name + ".key", "-subj", "/O=Brastavik Test/CN=" + cn, "-out", name + ".csr",
            cwd=cwd)
    ext = "basicConstraints=CA:false\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=serverAuth\n" \
          "subjectAltName=" + ",".join("DNS:" + d for d in dns) + "\n"
    write(os.path.join(cwd, name + ".ext"), ext)
    if not expired:
        openssl("x509", "-req", "-in", name + ".csr", "-CA", signer + ".crt", "-CAkey", signer + ".key",
                "-CAcreateserial", "-days", "30", "-extfile", name + ".ext", "-out", name + ".crt", cwd=cwd)
    else:
        # "openssl x509" cannot back-date; "openssl ca" can.
        db = os.path.join(cwd, name + "-db")
        os.makedirs(db, exist_ok=True)
        write(os.path.join(db, "index.txt"), "")
        write(os.path.join(db, "serial"), "1000\n")
        write(os.path.join(cwd, name + ".cnf"),
              "[ca]\ndefault_ca=own\n[own]\ndir=%s\ndatabase=$dir/index.txt\nserial=$dir/serial\n"
              "new_certs_dir=$dir\ndefault_md=sha256\npolicy=any\nunique_subject=no\n"
              "copy_extensions=none\n[any]\nO=optional\nCN=supplied\n" % db)
        openssl("ca", "-batch", "-config", name + ".cnf", "-cert", signer + ".crt", "-keyfile", signer + ".key",
                "-in", name + ".csr", "-startdate", "20200101000000Z", "-enddate", "20210101000000Z",
                "-extfile", name + ".ext", "-out", name + ".crt", "-notext", cwd=cwd)
    chain = open(os.path.join(cwd, name + ".crt")).read()
    if os.path.exists(os.path.join(cwd, signer + ".ext")) and signer != "root":
        chain += open(os.path.join(cwd, signer + ".crt")).read()
    write(os.path.join(cwd, name + ".chain"), chain)


def make_certificates(cwd):
    os.makedirs(cwd, exist_ok=True)
    make_authority(cwd, "root", "Brastavik Test Root CA")
    make_authority(cwd, "issuer1", ISSUER_ONE, "root")
    make_authority(cwd, "rogue", ROGUE_ISSUER, "root")
    make_leaf(cwd, "www", WWW, [WWW, DOMAIN], "issuer1")
    make_leaf(cwd, "proxied", "proxied." + DOMAIN, ["proxied." + DOMAIN], "rogue")
    make_leaf(cwd, "expired", "expired." + DOMAIN, ["expired." + DOMAIN], "issuer1", expired=True)
    make_leaf(cwd, "wrongname", "www.elsewhere.test", ["www.elsewhere.test"], "issuer1")
    make_leaf(cwd, "elsewhere", "other.elsewhere.test", ["other.elsewhere.test"], "root")
    make_leaf(cwd, "geocoder", GEOCODER_HOST, [GEOCODER_HOST], "root")
    shutil.copy(os.path.join(cwd, "root.crt"), os.path.join(cwd, "ca.pem"))


def shared_certificates(cache, cwd):
    """Copies the certificates of the day from the folder cache into cwd, making them there first
    when this is the day's first stand-in. Making them takes about a second of openssl; a test run
    starts hundreds of stand-ins. A set is made in a folder of its own and renamed into place, so
    stand-ins that start together never see half a set."""
    day = os.path.join(cache, time.strftime("%Y%m%d"))
    if not os.path.isfile(os.path.join(day, "ca.pem")):
        os.makedirs(cache, exist_ok=True)
        fresh = os.path.join(cache, "new-%d" % os.getpid())
        shutil.rmtree(fresh, ignore_errors=True)
        make_certificates(fresh)
        try:
            os.rename(fresh, day)
        except OSError:  # another stand-in was first
            shutil.rmtree(fresh, ignore_errors=True)
    shutil.copytree(day, cwd)


# Host name (SNI) -> certificate shown.
SNI_CERTS = {
    WWW: "www",
    DOMAIN: "www",
    "proxied." + DOMAIN: "proxied",
    "expired." + DOMAIN: "expired",
    "wrongname." + DOMAIN: "wrongname",
    "other.elsewhere.test": "elsewhere",
    GEOCODER_HOST: "geocoder",
}


# --- the demo's addresses -----------------------------------------------------------------------

# The places the demo recorder's journal visits, with the answer ReverseGeo gives for them when
# the stand-in runs for the demo: name, address, postal code, town, description.
DEMO_PLACES = [
    (57.6890, 11.9050, "Hemma", "Vintergatan 3", "421 50", "Västra Frölunda"),
    (57.7790, 12.0450, "Kontoret", "Industrivägen 12", "424 57", "Gunnilse"),
    (57.6500, 12.0100, "Kund Mölndal", "Bergfotsgatan 4", "431 35", "Mölndal"),
    (57.7040, 11.9660, "Kund Centrum", "Kungsgatan 20", "411 19", "Göteborg"),
    (57.8700, 11.9800, "Kund Kungälv", "Strandgatan 9", "442 31", "Kungälv"),
    (57.6300, 11.8800, "Kund Askim", "Askimsvägen 14", "436 40", "Askim"),
    (57.6830, 11.9860, "Restaurang Linné", "Linnégatan 30", "413 04", "Göteborg"),
    (57.7420, 11.8480, "Köpcentrum Hisingen", "Lergöksgatan 4", "422 53", "Hisings Backa"),
    (57.5500, 12.0800, "Sommarstugan", "Sjövägen 2", "428 34", "Kållered"),
]


def demo_address(position):
    """The eight-field ReverseGeo line for a demo place within about 50 m of "lat;lon", or ""."""
    try:
        lat, lon = (float(v.replace(",", ".")) for v in position.split(";"))
    except ValueError:
        return ""
    for plat, plon, name, street, code, town in DEMO_PLACES:
        if abs(plat - lat) < 0.0005 and abs(plon - lon) < 0.0008:
            text = lambda v: ("%.5f" % v).replace(".", ",")
            return ";".join([text(plat), text(plon), name, street, code, town,
                             "%s, %s %s" % (street, code, town), "4"])
    return ""


# --- server state ------------------------------------------------------------------------------

class State:
    def __init__(self, root, demo=False):
        self.lock = threading.Lock()
        self.root = root
        self.demo = demo        # answers ReverseGeo for the demo recorder's places
        self.requests = []      # every HTTP request that arrived: sni, method, path, body length
        self.handshakes = []    # every TLS handshake: sni, ok, error
        self.failures = []      # forced failures: {"match", "status", "body", "drop", "count"}
        self.slow = []          # slow answers, served as usual after a wait: {"match", "delay", "count"}
        self.holds = []         # answers held until released: {"match", "count", "event"}
        self.uploads = {}       # name -> {"data": bytearray, "chunks": [[offset, length, last]]}
        self.logs = []
        self.reports = {"0000000000000001": [
            {"timestamp": "2024-05-02T08:15:00", "odometer": 123456, "volume": 0, "price": 0, "partfuel": False,
             "fueltype": 0, "traveltype": 1, "purpose": "Kundbesök", "placename": "Lager", "driver": "Anna"}]}
        # ReverseGeo: "lat;lon" (decimal commas) -> the eight-field answer line.
        self.geo = {"57,70887;11,97456": "57,70887;11,97456;Storgatan 1;Storgatan 1;411 38;Göteborg;"
                                         "Storgatan 1, 411 38 Göteborg;4"}
        # The geocoder: "latlng=lat,lng" or "address=text" -> a list of results, each
        # {"type", "formatted", "lat", "lng", "components": [[type, long_name], ...]}.
        self.geocode = {
            "latlng=59.33000,18.06000": [{"type": "street_address", "formatted": "Drottninggatan 7, 111 51 Stockholm",
                                          "lat": 59.33, "lng": 18.06,
                                          "components": [["street_number", "7"], ["route", "Drottninggatan"],
                                                         ["postal_code", "111 51"], ["postal_town", "Stockholm"],
                                                         ["country", "Sverige"]]}],
            "address=Storgatan 1, Göteborg": [{"type": "street_address", "formatted": "Storgatan 1, 411 38 Göteborg",
                                               "lat": 57.70887, "lng": 11.97456,
                                               "components": [["street_number", "1"], ["route", "Storgatan"],
                                                              ["postal_code", "411 38"], ["postal_town", "Göteborg"],
                                                              ["country", "Sverige"]]}],
        }


THREAD = threading.local()


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "StandIn/1"

    def log_message(self, fmt, *args):  # quiet
        pass

    @property
    def state(self):
        return self.server.state

    # -- plumbing --
    def read_body(self):
        length = int(self.headers.get("Content-Length") or 0)
        if length < 0 or length > MAX_BODY:
            raise ValueError("body too large")
        return self.rfile.read(length) if length else b""

    def send(self, status, body, content_type="application/json", extra=None):
        if isinstance(body, str):
            body = body.encode("utf-8")
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        for k, v in (extra or {}).items():
            self.send_header(k, v)
        self.end_headers()
        self.wfile.write(body)

    def send_json(self, status, value):
        self.send(status, json.dumps(value, ensure_ascii=False))

    def result(self, value):
        self.send_json(200, {"result": [value]})

    def login_of(self):
        auth = self.headers.get("Authorization", "")
        if not auth.startswith("Basic "):
            return None
        try:
            user, _, password = base64.b64decode(auth[6:]).decode("utf-8").partition(":")
        except Exception:
            return None
        return user, password

    def forced_failure(self):
        with self.state.lock:
            for f in self.state.failures:
                if f.get("count", 1) > 0 and f["match"] in self.path:
                    f["count"] = f.get("count", 1) - 1
                    return dict(f)
        return None

    def slow_answer(self):
        with self.state.lock:
            for f in self.state.slow:
                if f.get("count", 1) > 0 and f["match"] in self.path:
                    f["count"] = f.get("count", 1) - 1
                    return float(f.get("delay", 0))
        return 0

    def held_answer(self):
        with self.state.lock:
            for h in self.state.holds:
                if h["count"] > 0 and h["match"] in self.path:
                    h["count"] -= 1
                    return h["event"]
        return None

    def handle_any(self, method):
        body = self.read_body() if method == "POST" else b""
        with self.state.lock:
            self.state.requests.append({"sni": getattr(THREAD, "sni", None), "method": method, "path": self.path,
                                        "length": len(body), "auth": "Authorization" in self.headers,
                                        "language": self.headers.get("Accept-Language")})
        if self.path.startswith("/__control"):
            return self.control(method, body)
        held = self.held_answer()
        if held is not None:
            held.wait(120)                        # until the control endpoint releases it
        delay = self.slow_answer()
        if delay:
            time.sleep(delay)                     # a slow server that answers as usual
        failure = self.forced_failure()
        if failure and failure.get("delay"):
            time.sleep(float(failure["delay"]))   # a slow answer
        if failure:
            if failure.get("drop"):
                self.close_connection = True
                self.connection.shutdown(socket.SHUT_RDWR)
                return
            return self.send(failure.get("status", 500), failure.get("body", ""),
                             failure.get("content_type", "application/json"), failure.get("headers"))
        path = urllib.parse.urlsplit(self.path)
        if path.path.startswith(REST_PREFIX):
            return self.rest(method, path, body)
        if method != "GET":
            return self.send_json(405, {"error": "method not allowed"})
        if getattr(THREAD, "sni", None) == GEOCODER_HOST:
            if path.path != GEOCODER_PATH:
                return self.send(404, "no such service", "text/plain")
            return self.geocoder(urllib.parse.parse_qs(path.query))
        if path.path.startswith("/maptiles/"):
            return self.tile(path.path[len("/maptiles/"):])
        return self.file(urllib.parse.unquote(path.path))

    def do_GET(self):
        self.handle_any("GET")

    def do_POST(self):
        self.handle_any("POST")

    # -- control endpoint --
    def control(self, method, body):
        st = self.state
        if method == "GET":
            with st.lock:
                uploads = {name: {"size": len(u["data"]), "sha256": hashlib.sha256(u["data"]).hexdigest(),
                                  "chunks": u["chunks"]} for name, u in st.uploads.items()}
                return self.send_json(200, {"requests": st.requests, "handshakes": st.handshakes,
                                            "uploads": uploads, "logs": st.logs})
        command = json.loads(body or b"{}")
        with st.lock:
            if command.get("reset"):
                st.failures.clear()
                st.slow.clear()
                for h in st.holds:
                    h["event"].set()
                st.holds.clear()
            if "fail" in command:
                st.failures.append(command["fail"])
            # {"slow": {"match", "delay" (seconds), "count"}}: the next requests whose path holds
            # match are answered as usual after the delay.
            if "slow" in command:
                st.slow.append(dict(command["slow"]))
            # {"hold": {"match", "count"}}: the next requests whose path holds match wait for
            # {"release": match}, which lets every held one of them go on.
            if "hold" in command:
                st.holds.append({"match": command["hold"]["match"], "count": command["hold"].get("count", 1),
                                 "event": threading.Event()})
            if "release" in command:
                for h in [h for h in st.holds if h["match"] == command["release"]]:
                    h["event"].set()
                    st.holds.remove(h)
            st.geo.update(command.get("geo", {}))
            st.geocode.update(command.get("geocode", {}))
            # {"reports": {key: [report objects]}}: what GetReports answers for each key.
            for key, items in command.get("reports", {}).items():
                st.reports[key] = items
            for rel, content in command.get("files", {}).items():
                target = os.path.realpath(os.path.join(st.root, rel))
                if not target.startswith(os.path.realpath(st.root) + os.sep):
                    return self.send_json(400, {"error": "outside the web root"})
                os.makedirs(os.path.dirname(target), exist_ok=True)
                with open(target, "wb") as f:
                    f.write(base64.b64decode(content))
        self.send_json(200, {"ok": True})

    # -- plain files and folders --
    def file(self, rel):
        rel = rel.lstrip("/")
        folder = rel.split("/", 1)[0]
        if folder in FOLDER_LOGINS and self.login_of() != FOLDER_LOGINS[folder]:
            return self.send(401, "login required", "text/plain",
                             {"WWW-Authenticate": 'Basic realm="%s"' % folder})
        target = os.path.realpath(os.path.join(self.state.root, rel))
        if not target.startswith(os.path.realpath(self.state.root) + os.sep) or not os.path.isfile(target):
            return self.send(404, "<html><body>404 Not Found</body></html>", "text/html")
        with open(target, "rb") as f:
            self.send(200, f.read(), "application/octet-stream")

    # -- the geocoding service: "GeocodeResponse" XML --
    def geocoder(self, query):
        from xml.sax.saxutils import escape
        if not query.get("key", [""])[0]:
            return self.send(200, "<GeocodeResponse><status>REQUEST_DENIED</status></GeocodeResponse>", "text/xml")
        if "latlng" in query:
            results = self.state.geocode.get("latlng=" + query["latlng"][0])
        else:
            results = self.state.geocode.get("address=" + query.get("address", [""])[0])
        if not results:
            return self.send(200, "<GeocodeResponse><status>ZERO_RESULTS</status></GeocodeResponse>", "text/xml")
        out = ['<?xml version="1.0" encoding="UTF-8"?>', "<GeocodeResponse>", "<status>OK</status>"]
        for r in results:
            out.append("<result><type>%s</type><formatted_address>%s</formatted_address>"
                       % (escape(r["type"]), escape(r["formatted"])))
            for kind, name in r.get("components", []):
                out.append("<address_component><long_name>%s</long_name><short_name>%s</short_name>"
                           "<type>%s</type></address_component>" % (escape(name), escape(name), escape(kind)))
            out.append("<geometry><location><lat>%.7f</lat><lng>%.7f</lng></location></geometry></result>"
                       % (r["lat"], r["lng"]))
        out.append("</GeocodeResponse>")
        self.send(200, "".join(out), "text/xml")

    # -- map tiles --
    def tile(self, rel):
        try:
            z, x, name = rel.split("/")
            z, x, y = int(z), int(x), int(name[:-4]) if name.endswith(".png") else -1
        except ValueError:
            z = x = y = -1
        if not 0 <= z <= 19 or not 0 <= x < 2 ** z or not 0 <= y < 2 ** z:
            return self.send(404, "no such tile", "text/plain")
        self.send(200, tile_png((x + y) % 2 == 1), "image/png")

    # -- REST --
    def rest(self, method, path, body):
        if self.login_of() != API_LOGIN:
            return self.send_json(401, {"error": "login refused"})
        parts = [urllib.parse.unquote(p) for p in path.path[len(REST_PREFIX):].split("/")]
        name, args = parts[0], parts[1:]
        quoted = name.startswith('"') and name.endswith('"') and len(name) > 1
        if quoted:
            name = name[1:-1]
        if (method == "POST") != quoted:
            return self.send_json(404, {"error": "no method %s for %s" % (parts[0], method)})
        if "cache=true" in path.query:
            return self.result("cache/%s/%s" % (name, "/".join(args)))
        handler = getattr(self, "m_" + name, None)
        if handler is None:
            return self.send_json(404, {"error": "unknown method " + name})
        try:
            return handler(args, body)
        except (IndexError, ValueError) as e:
            return self.send_json(400, {"error": "bad parameters: %s" % e})

    def m_ClientIP(self, args, body):
        self.result(self.client_address[0])

    def m_FindReport(self, args, body):
        self.result(1 if args[0] in self.state.reports else 0)

    def m_GetReports(self, args, body):
        self.result(self.state.reports.get(args[0], []))

    def m_SendReport(self, args, body):
        json.loads(body)
        self.result(True)

    def m_Serial(self, args, body):
        self.result(args[0])

    def m_ValidKavlonID(self, args, body):
        self.result(len(args[0]) == 16)

    def m_ReverseGeo(self, args, body):
        answer = self.state.geo.get(args[0], "")
        if not answer and self.state.demo:
            answer = demo_address(args[0])
        self.result(answer)

    def m_ListKavlonFirmware(self, args, body):
        # The images offered for a hardware text are named one a line in "kavlon/fwlist_<hw>.txt";
        # without that file one made-up name is offered.
        listing = os.path.join(self.state.root, "kavlon", "fwlist_%s.txt" % args[1])
        if os.path.isfile(listing):
            with open(listing, "rb") as f:
                names = [n.strip() for n in f.read().decode("cp1252").splitlines() if n.strip()]
            return self.result([n.replace("{id}", args[0]) for n in names])
        self.result(["%s_%s.bin" % (args[1], args[0])])

    def m_OkKavlonFirmware(self, args, body):
        self.result(args[1] == "9.9")

    def m_Log(self, args, body):
        message = json.loads(body)
        if not isinstance(message, dict) or not isinstance(message.get("log"), str):
            raise ValueError("no log member")
        with self.state.lock:
            self.state.logs.append(message["log"])
        self.result(True)

    def m_DatabaseDate(self, args, body):
        self.result("2024-05-01T12:00:00")

    def m_Upload(self, args, body):
        with self.state.lock:
            self.state.uploads[args[0]] = {"data": bytearray(body), "chunks": [[0, len(body), True]]}
        self.result(True)

    def m_UploadChunk(self, args, body):
        name, offset, last = args[0], int(args[1]), args[2] == "true"
        with self.state.lock:
            upload = self.state.uploads.setdefault(name, {"data": bytearray(), "chunks": []})
            if offset == 0:
                upload["data"] = bytearray()
                upload["chunks"] = []
            if offset != len(upload["data"]):
                return self.result(False)
            upload["data"] += body
            upload["chunks"].append([offset, len(body), last])
        self.result(True)

    def m_ListReports(self, args, body):
        folder = os.path.join(self.state.root, "quindle", "reporter")
        names = sorted(n for n in os.listdir(folder) if n.startswith(args[0])) if os.path.isdir(folder) else []
        self.result(names)


class Server(ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, address, certs, state):
        super().__init__(address, Handler)
        self.state = state
        self.contexts = {}
        for host, name in SNI_CERTS.items():
            self.contexts[host] = self.context_for(certs, name)
        self.default_context = self.context_for(certs, "www")
        self.default_context.sni_callback = self.pick_certificate

    @staticmethod
    def context_for(certs, name):
        ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        ctx.minimum_version = ssl.TLSVersion.TLSv1_2
        ctx.load_cert_chain(os.path.join(certs, name + ".chain"), os.path.join(certs, name + ".key"))
        return ctx

    def pick_certificate(self, sock, server_name, _ctx):
        THREAD.sni = server_name
        if server_name in self.contexts:
            sock.context = self.contexts[server_name]
        return None

    def finish_request(self, request, client_address):
        # The handshake runs in the connection's own thread, so one stalled client blocks no other.
        THREAD.sni = None
        request.settimeout(30)
        try:
            tls = self.default_context.wrap_socket(request, server_side=True)
        except (ssl.SSLError, OSError) as e:
            with self.state.lock:
                self.state.handshakes.append({"sni": THREAD.sni, "ok": False, "error": str(e)})
            return
        with self.state.lock:
            self.state.handshakes.append({"sni": THREAD.sni, "ok": True})
        try:
            super().finish_request(tls, client_address)
        finally:
            try:
                tls.close()
            except OSError:
                pass


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--dir", required=True)
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--demo", action="store_true", help="name the demo recorder's places")
    parser.add_argument("--cert-cache", help="share the certificates of the day through this folder")
    options = parser.parse_args()

    certs = os.path.join(options.dir, "certs")
    root = os.path.join(options.dir, "www")
    if options.cert_cache:
        shared_certificates(options.cert_cache, certs)
    else:
        make_certificates(certs)
    os.makedirs(os.path.join(root, "quindle", "reporter"), exist_ok=True)
    os.makedirs(os.path.join(root, "kavlon"), exist_ok=True)
    with open(os.path.join(root, "resbok.txt"), "wb") as f:
        f.write(DEFAULT_INDEX.encode("cp1252"))
    with open(os.path.join(root, "PayDef.zip"), "wb") as f:
        f.write(pay_package())
    # The start page the program shows in its upper pane, with one picture of its own.
    with open(os.path.join(root, "ResbokIndexWin64.htm"), "wb") as f:
        f.write(START_PAGE.encode("utf-8"))
    os.makedirs(os.path.join(root, "img"), exist_ok=True)
    with open(os.path.join(root, "img", "resbok_logo.png"), "wb") as f:
        f.write(png_square(48, (0x1f, 0x5f, 0x9f)))
    for rel, data in (("kavlon.txt", KAVLON_LIST.encode("cp1252")), ("kavlon/Demo.zip", kavlon_database()),
                      ("quindle/Zentravox.zip", zentravox_database()),
                      ("kavlon/fwlist_00000E.txt", b"Kavlon_2_0.bin\n"),
                      ("kavlon/Kavlon_2_0.bin", kavlon_firmware(2, 0, "Kavlon firmware 2.0")),
                      ("quindle/fw.txt", b"; firmware\r\n3,0,65,0,Zentravox_3_0.bin\r\n"),
                      ("quindle/Zentravox_3_0.bin", zentravox_firmware(3, 0, 65))):
        with open(os.path.join(root, rel), "wb") as f:
            f.write(data)

    server = Server(("127.0.0.1", options.port), certs, State(root, options.demo))
    print("READY %d" % server.server_address[1], flush=True)

    def stop_when_parent_goes():
        sys.stdin.read()
        os._exit(0)

    threading.Thread(target=stop_when_parent_goes, daemon=True).start()
    server.serve_forever()


if __name__ == "__main__":
    main()
