#pragma once

#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

// One line of the download pass's standard output, as far as it concerns us.
struct YtdlpLine
{
    enum class Kind { Other, Progress, FinalPath };
    Kind kind = Kind::Other;
    nlohmann::json record; // Progress: an object whose "status" is text
    QString path;          // FinalPath: the file after post-processing; Progress: its "filename" text, if any
};

// Reads one output line; anything but a well-formed record of ours is Kind::Other.
YtdlpLine parse_ytdlp_line(const QByteArray& line);
