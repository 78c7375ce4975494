#include "app/startup.h"
#include "common/utf8text.h"
#include "common/whitespace.h"

#include <QDir>
#include <QRegularExpression>
#include <optional>
#include <string>

namespace {

QString trim_char(const QString& s, QChar c)
{
    qsizetype b = 0, e = s.size();
    while (b < e && s.at(b) == c)
        ++b;
    while (e > b && s.at(e - 1) == c)
        --e;
    return s.mid(b, e - b);
}

// "+" as a space, then percent escapes as UTF-8; a "%" that starts no escape stays.
QString decode_query_part(QString s)
{
    s.replace(QLatin1Char('+'), QLatin1Char(' '));
    QString out;
    std::string pending;
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s.at(i) == QLatin1Char('%') && i + 2 < s.size() && hex_digit_value(s.at(i + 1).unicode()) >= 0
            && hex_digit_value(s.at(i + 2).unicode()) >= 0) {
            pending += char(hex_digit_value(s.at(i + 1).unicode()) * 16 + hex_digit_value(s.at(i + 2).unicode()));
            i += 2;
            continue;
        }
        if (!pending.empty()) {
            out += utf8_text(pending);
            pending.clear();
        }
        out += s.at(i);
    }
    if (!pending.empty())
        out += utf8_text(pending);
    return out;
}

// Address texts as strictly as Python's ipaddress module reads them for its URL parser, which is stricter
// than QHostAddress (no "0x", signs, white space or empty zone).
bool is_ipv4_text(QStringView text)
{
    const QList<QStringView> octets = text.split(u'.');
    if (octets.size() != 4)
        return false;
    for (QStringView octet : octets) {
        if (octet.isEmpty() || octet.size() > 3 || (octet.size() > 1 && octet.front() == u'0'))
            return false;
        for (QChar c : octet)
            if (c < u'0' || c > u'9')
                return false;
        if (octet.toInt() > 255)
            return false;
    }
    return true;
}

bool is_hextet(QStringView part)
{
    if (part.isEmpty() || part.size() > 4)
        return false;
    for (QChar c : part)
        if (hex_digit_value(c.unicode()) < 0)
            return false;
    return true;
}

bool is_ipv6_text(QStringView text)
{
    if (text.contains(u'/'))
        return false;
    if (const qsizetype percent = text.indexOf(u'%'); percent >= 0) {
        const QStringView zone = text.mid(percent + 1);
        if (zone.isEmpty() || zone.contains(u'%'))
            return false;
        text = text.left(percent);
    }
    QList<QStringView> parts = text.split(u':');
    if (parts.size() < 3)
        return false;
    if (parts.back().contains(u'.')) {
        if (!is_ipv4_text(parts.back()))
            return false;
        parts.removeLast();
        parts.append(u"0");
        parts.append(u"0");
    }
    const qsizetype count = parts.size();
    if (count > 9)
        return false;
    qsizetype skip = -1; // the one "::" between the ends
    for (qsizetype i = 1; i < count - 1; ++i) {
        if (!parts[i].isEmpty())
            continue;
        if (skip >= 0)
            return false;
        skip = i;
    }
    qsizetype high = count, low = 0;
    if (skip >= 0) {
        high = skip;
        low = count - skip - 1;
        if (parts.front().isEmpty() && --high != 0)
            return false;
        if (parts.back().isEmpty() && --low != 0)
            return false;
        if (high + low > 7)
            return false;
    } else if (count != 8) {
        return false;
    }
    for (qsizetype i = 0; i < high; ++i)
        if (!is_hextet(parts[i]))
            return false;
    for (qsizetype i = count - low; i < count; ++i)
        if (!is_hextet(parts[i]))
            return false;
    return true;
}

bool valid_bracketed_host(const QString& host)
{
    if (host.startsWith(QLatin1Char('v'))) {
        static const QRegularExpression future(QStringLiteral("\\Av[a-fA-F0-9]+\\..+\\z"));
        return future.match(host).hasMatch();
    }
    // An IPv4 address is no bracketed host.
    return !is_ipv4_text(host) && is_ipv6_text(host);
}

// A bracketed part anywhere in the host part makes the host proper (after the last "@") a
// bracketed host, to be checked as an address whether or not it is in brackets itself.
bool valid_bracketed_netloc(const QString& netloc)
{
    const QString host_port = netloc.mid(netloc.lastIndexOf(QLatin1Char('@')) + 1);
    const qsizetype br = host_port.indexOf(QLatin1Char('['));
    if (br < 0)
        return valid_bracketed_host(host_port.left(host_port.indexOf(QLatin1Char(':'))));
    if (br > 0)
        return false;
    const QString bracketed = host_port.mid(1);
    const qsizetype rb = bracketed.indexOf(QLatin1Char(']'));
    const QString host = rb < 0 ? bracketed : bracketed.left(rb);
    const QString port = rb < 0 ? QString() : bracketed.mid(rb + 1);
    if (!port.isEmpty() && !port.startsWith(QLatin1Char(':')))
        return false;
    return valid_bracketed_host(host);
}

// A host part whose compatibility form (NFKC, as name lookup would use) gains a delimiter, for
// example "a\uFF03b" that becomes "a#b", is refused; the delimiters already there do not count.
bool valid_compatibility_form(const QString& netloc)
{
    QString n = netloc;
    for (QChar d : {QLatin1Char('@'), QLatin1Char(':'), QLatin1Char('#'), QLatin1Char('?')})
        n.remove(d);
    const QString normal = n.normalized(QString::NormalizationForm_KC);
    if (normal == n)
        return true;
    for (QChar d : {QLatin1Char('/'), QLatin1Char('?'), QLatin1Char('#'), QLatin1Char('@'), QLatin1Char(':')})
        if (normal.contains(d))
            return false;
    return true;
}

bool valid_netloc(const QString& netloc)
{
    const bool open = netloc.contains(QLatin1Char('[')), close = netloc.contains(QLatin1Char(']'));
    if (open != close)
        return false;
    if (open && !valid_bracketed_netloc(netloc))
        return false;
    return valid_compatibility_form(netloc);
}

// The query of a link, split the way the common URL parsers do; nothing when the link's host
// part is malformed (an unbalanced or invalid bracketed host, a delimiter in its NFKC form).
std::optional<QString> url_query(QString url)
{
    url.remove(QLatin1Char('\t')).remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
    qsizetype lead = 0;
    while (lead < url.size() && url.at(lead).unicode() <= 0x20)
        ++lead;
    url = url.mid(lead);

    const qsizetype colon = url.indexOf(QLatin1Char(':'));
    if (colon > 0 && url.at(0).unicode() < 0x80 && url.at(0).isLetter()) {
        static const QRegularExpression scheme_chars(QStringLiteral("\\A[A-Za-z0-9+.\\-]+\\z"));
        if (scheme_chars.match(url.left(colon)).hasMatch())
            url = url.mid(colon + 1);
    }
    if (url.startsWith(QLatin1String("//"))) {
        qsizetype end = url.size();
        for (QChar d : {QLatin1Char('/'), QLatin1Char('?'), QLatin1Char('#')}) {
            const qsizetype p = url.indexOf(d, 2);
            if (p >= 0)
                end = qMin(end, p);
        }
        const QString netloc = url.mid(2, end - 2);
        if (!valid_netloc(netloc))
            return std::nullopt;
        url = url.mid(end);
    }
    const qsizetype hash = url.indexOf(QLatin1Char('#'));
    if (hash >= 0)
        url = url.left(hash);
    const qsizetype q = url.indexOf(QLatin1Char('?'));
    return q < 0 ? QString() : url.mid(q + 1);
}

} // namespace

QString parse_start_url(const QString& first_argument)
{
    const QString raw_arg =
        trim_char(trim_char(trim_white_space(first_argument), QLatin1Char('"')), QLatin1Char('\''));
    if (raw_arg.contains(QLatin1String("url="))) {
        const std::optional<QString> query = url_query(raw_arg);
        if (!query)
            return {};
        for (const QString& piece : query->split(QLatin1Char('&'))) {
            const qsizetype eq = piece.indexOf(QLatin1Char('='));
            if (eq < 0 || eq == piece.size() - 1)
                continue;
            if (decode_query_part(piece.left(eq)) == QLatin1String("url"))
                return decode_query_part(piece.mid(eq + 1));
        }
        return {};
    }
    if (raw_arg.startsWith(QLatin1String("http://")) || raw_arg.startsWith(QLatin1String("https://")))
        return raw_arg;
    return {};
}

QString start_url_from_argument(const char* first_argument)
{
    return parse_start_url(utf8_text(first_argument));
}

QString get_resource_path(const QString& relative_path)
{
    return QDir(QDir::currentPath()).filePath(relative_path);
}
