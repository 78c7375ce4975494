#pragma once

#include <QByteArray>
#include <QList>

// Splits a child process's output into whole lines as it arrives. A line longer than the cap is
// dropped whole, so that no output can make us hold an unbounded amount of it.
class LineBuffer final
{
public:
    explicit LineBuffer(qsizetype max_line_bytes) : max_line_bytes_(max_line_bytes) {}

    // The complete lines in this chunk (without their line ends), after any partial one held back.
    QList<QByteArray> feed(const QByteArray& chunk);

    // The last line when the output ended without a line end.
    QList<QByteArray> finish();

private:
    qsizetype max_line_bytes_;
    QByteArray partial_;
    bool skipping_ = false; // inside an overlong line, until its line end
};
