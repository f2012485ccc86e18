#pragma once
// Whole-file writes that never leave a half-written data file: the new content goes to a
// temporary file in the same folder, is flushed to disk, and only then is the previous file
// kept as the backup name (when one is given) and the new one renamed into place. The target
// name always names either the old or the new content, never nothing and never a torn file.

#include <QByteArray>
#include <QString>

#include <functional>

namespace resbok::platform {

struct WriteResult {
    bool ok = false;
    QString error;  // Swedish, naming the file and the cause; callers put it in their own message
    explicit operator bool() const { return ok; }
};

// bakPath empty: no backup of the previous content is kept. After a successful write, temporary
// files that earlier writes of the same file left behind when they were killed before their
// rename are removed once they are an hour old and no writer holds them.
WriteResult writeFileAtomically(const QString& path, const QByteArray& data, const QString& bakPath = {});

// The same for content made piece by piece, so that no buffer of the whole file is needed:
// `produce` hands each piece in order to the writer it gets (which returns false once a write
// has failed) and returns false when the content could not be made whole; nothing is replaced then.
using PieceWriter = std::function<bool(const char* data, qsizetype size)>;
WriteResult writeFileAtomicallyInPieces(const QString& path, const std::function<bool(const PieceWriter&)>& produce,
                                        const QString& bakPath = {});

// "dir/Log_1.bin" -> "dir/Log_1.bak"
QString withSuffixReplaced(const QString& path, const QString& newSuffix);

} // namespace resbok::platform
