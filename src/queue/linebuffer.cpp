/*
 * Splits streamed output into lines, carrying an unfinished line in partial_ across feed calls and
 * dropping any line whose bytes would pass the cap. finish flushes whatever is left.
 */
#include "queue/linebuffer.h"

QList<QByteArray> LineBuffer::feed(const QByteArray& chunk)
{
    QList<QByteArray> lines;
    qsizetype start = 0;
    while (start < chunk.size()) {
        const qsizetype end = chunk.indexOf('\n', start);
        const qsizetype piece_end = end < 0 ? chunk.size() : end;
        if (!skipping_) {
            // The cap counts the bytes already held plus this piece, a trailing CR included. Once
            // it is passed, skipping_ discards everything up to the next line end, where it
            // resets.
            if (partial_.size() + (piece_end - start) > max_line_bytes_) {
                skipping_ = true;
                partial_.clear();
            } else {
                partial_.append(chunk.constData() + start, piece_end - start);
            }
        }
        if (end < 0)
            break;
        if (!skipping_) {
            if (partial_.endsWith('\r'))
                partial_.chop(1);
            lines.append(partial_);
        }
        partial_.clear();
        skipping_ = false;
        start = end + 1;
    }
    return lines;
}

QList<QByteArray> LineBuffer::finish()
{
    QList<QByteArray> lines;
    if (!skipping_ && !partial_.isEmpty())
        lines.append(partial_);
    partial_.clear();
    skipping_ = false;
    return lines;
}
