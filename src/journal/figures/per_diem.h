#pragma once
// Per diem (traktamente): business journeys with a night away from home and work. The places of
// type home and work are the only anchors. Besides the journeys and their amounts, a first pass
// re-marks the home and work ends of trips whose type does not come from the places, and turns
// short round trips from home or work that are mainly business wholly into business.

#include "journal/places/places_array.h"
#include "journal/places/places_struct.h"
#include "journal/records/resbok_struct.h"
#include "journal/records/status_sink.h"

#include <cstdint>
#include <span>
#include <vector>

namespace resbok {

// One per-diem journey; in memory only.
struct TraktStruct {
    std::uint32_t ResbokIndex = 0;  // first trip of the journey
    double start_tid = 0;           // departure: start of the first trip
    double slut_tid = 0;            // return: end of the last trip
    float distance_t = 0;           // business distance, metres (scaled)
    float distance_p = 0;           // private distance, metres
    float andel = 0;                // business share of the whole distance, percent
    std::uint16_t halfday = 0;
    std::uint16_t fullday = 0;
    float cost = 0;                 // kronor

    bool operator==(const TraktStruct&) const = default;
};

// A trip end counts as near home or work below this distance from a home or work place's centre.
inline constexpr float kHomeWorkReach = 50000.0f;

// The full-day amount of a calendar year, kronor; the half-day amount is half of it.
float TraktamenteFullDay(int year);
float TraktamenteHalfDay(int year);

// Indexes of the places of type home or work, in register order. The PlacesArray forms are for
// callers that hold the register.
std::vector<std::uint32_t> homeWorkPlaces(std::span<const PlacesStruct> places);
std::vector<std::uint32_t> homeWorkPlaces(const PlacesArray& places);

// True when one of the listed places has its centre closer than 50 km to the point (the radius
// plays no part). Indexes beyond `places` are skipped.
bool NearHomeWork(std::span<const PlacesStruct> places, std::span<const std::uint32_t> index, float lat,
                  float lon);
bool NearHomeWork(const PlacesArray& places, std::span<const std::uint32_t> index, float lat, float lon);

// The same answer as NearHomeWork over the listed places, found by latitude order so that one
// look-up measures only the places whose latitude lies within reach.
class HomeWorkAnchors {
public:
    struct Centre {
        float lat, lon;
    };
    explicit HomeWorkAnchors(std::vector<Centre> centres);
    HomeWorkAnchors(std::span<const PlacesStruct> places, std::span<const std::uint32_t> index);
    bool near(float lat, float lon) const;

private:
    std::vector<Centre> anchors_;     // sorted by latitude
    std::vector<Centre> outOfRange_;  // latitudes beyond the poles
    float window_ = 0;
};

// Works out the journeys of the journal. Clears flag bit 10 on every trip first and sets it on
// the first trip of each journey found; may change `start_travel_type`, `slut_travel_type` and
// `travel_type` as described above. `places` is the places register, held by the caller for
// the whole call. Shows "Beräknar trakamente..." in the status bar when there are home or work
// places. It does not mark the journal changed; callers do when they changed an input.
std::vector<TraktStruct> Traktamente(std::vector<ResbokStruct>& records, std::span<const PlacesStruct> places,
                                     StatusSink& sink);
std::vector<TraktStruct> Traktamente(std::vector<ResbokStruct>& records, const PlacesArray& places,
                                     StatusSink& sink);

} // namespace resbok
