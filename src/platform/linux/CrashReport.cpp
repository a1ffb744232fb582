/*
 * Reads back the text report the crash handler writes and turns it into an event JSON object.
 * parse splits each line into key and rest, skipping unknown keys and known keys with too few
 * fields. It rejects the whole text when a known line fails to parse, and accepts it only after an
 * end line and a nonzero signal. sentryEvent lists frames outermost first and attaches only the
 * modules those frames fall in, as ELF images with code and debug ids. It also adds OS, device,
 * release and breadcrumb details.
 */
#include "platform/linux/CrashReport.h"

#include <QJsonArray>
#include <QList>

#include <algorithm>
#include <cstring>
#include <set>

namespace dovra {

namespace {

bool parseHex(const QByteArray& text, quint64& value) {
    // Only 0x-prefixed hex is accepted; "0x" alone fails because empty text does not parse.
    if (!text.startsWith("0x")) return false;
    bool ok = false;
    value = text.mid(2).toULongLong(&ok, 16);
    return ok;
}

QString hexAddress(quint64 value) { return QStringLiteral("0x") + QString::number(value, 16); }

QString signalDescription(int sig, const QString& name) {
    const char* text = ::strsignal(sig);
    // strsignal gives the system's wording, e.g. "Segmentation fault (SIGSEGV)".
    return text ? QStringLiteral("%1 (%2)").arg(QString::fromUtf8(text), name) : name;
}

}  // namespace

std::optional<CrashReport> CrashReport::parse(const QByteArray& text) {
    const QList<QByteArray> lines = text.split('\n');
    // The marker must match exactly, with nothing else on the line.
    if (lines.isEmpty() || lines.first() != "dovra-crash-report 1") return std::nullopt;
    CrashReport report;
    bool ended = false;
    // Lines after end, such as the empty piece left by the final newline, are never read.
    for (qsizetype i = 1; i < lines.size() && !ended; ++i) {
        const QByteArray& line = lines[i];
        const qsizetype space = line.indexOf(' ');
        const QByteArray key = space < 0 ? line : line.left(space);
        const QByteArray rest = space < 0 ? QByteArray() : line.mid(space + 1);
        // Split on single spaces, so repeated spaces yield empty fields.
        const QList<QByteArray> fields = rest.split(' ');
        bool ok = true;
        if (key == "end") {
            ended = true;
        } else if (key == "release") {
            report.release = QString::fromUtf8(rest);
        } else if (key == "environment") {
            report.environment = QString::fromUtf8(rest);
        } else if (key == "os" && fields.size() >= 3) {
            report.osName = QString::fromUtf8(fields[0]);
            report.osRelease = QString::fromUtf8(fields[1]);
            report.machine = QString::fromUtf8(fields[2]);
        } else if (key == "module" && fields.size() >= 5) {
            Module m;
            m.index = fields[0].toInt(&ok);
            ok = ok && parseHex(fields[1], m.base) && parseHex(fields[2], m.size);
            if (fields[3] != "-") m.buildId = QString::fromLatin1(fields[3]);
            // The path may hold spaces: everything after the fourth field.
            qsizetype at = 0;
            // E.g. rest "3 0x1000 0x2000 ab /a b.so": the first four fields with their spaces take
            // 2 + 7 + 7 + 3 = 19 bytes, so the path is "/a b.so".
            for (int f = 0; f < 4; ++f) at += fields[f].size() + 1;
            m.path = QString::fromUtf8(rest.mid(at));
            // A failed index or hex field leaves ok false, which rejects the whole report below.
            if (ok) report.modules.push_back(m);
        } else if (key == "signal" && fields.size() >= 2) {
            report.signal = fields[0].toInt(&ok);
            report.signalName = QString::fromLatin1(fields[1]);
        } else if (key == "code") {
            report.code = rest.toInt(&ok);
        } else if (key == "address") {
            ok = parseHex(rest, report.faultAddress);
        } else if (key == "time") {
            report.timeMs = rest.toLongLong(&ok);
        } else if (key == "frame" && fields.size() >= 2) {
            Frame f;
            ok = parseHex(fields[0], f.address);
            // A dash leaves the frame's module at its default; any other text must be an integer.
            if (fields[1] != "-") f.module = fields[1].toInt(&ok);
            if (ok) report.frames.push_back(f);
        } else if (key == "breadcrumb" && fields.size() >= 1) {
            Breadcrumb b;
            b.timeMs = fields[0].toLongLong(&ok);
            // The message is all of rest after the time, spaces included.
            b.message = QString::fromUtf8(rest.mid(fields[0].size() + 1));
            if (ok) report.breadcrumbs.push_back(b);
        }
        // One malformed known line discards the report rather than keeping part of it.
        if (!ok) return std::nullopt;
    }
    // A report cut short before end, or one without a signal line, is not accepted.
    if (!ended || report.signal == 0) return std::nullopt;
    return report;
}

QString CrashReport::debugId(const QString& buildId) {
    // Takes at most 16 bytes of the build id, zero-padding a shorter one, and byte-swaps the first
    // three groups of 4, 2 and 2 bytes before formatting 8-4-4-4-12; e.g. an id starting 01020304
    // 0506 0708 gives 04030201-0605-0807-….
    QByteArray bytes = QByteArray::fromHex(buildId.toLatin1()).left(16);
    bytes.append(QByteArray(16 - bytes.size(), '\0'));
    auto reverse = [&bytes](int from, int count) {
        std::reverse(bytes.begin() + from, bytes.begin() + from + count);
    };
    reverse(0, 4);
    reverse(4, 2);
    reverse(6, 2);
    const QByteArray hex = bytes.toHex();
    return QString::fromLatin1(hex.left(8) + '-' + hex.mid(8, 4) + '-' + hex.mid(12, 4) + '-' +
                               hex.mid(16, 4) + '-' + hex.mid(20));
}

QJsonObject CrashReport::sentryEvent(const QString& eventId) const {
    QJsonArray frameList;
    std::set<int> usedModules;
    // Frames are stored innermost first; walking them in reverse lists the outermost call first.
    for (auto it = frames.rbegin(); it != frames.rend(); ++it) {
        QJsonObject frame{{QStringLiteral("instruction_addr"), hexAddress(it->address)}};
        // Every module with the frame's index adds its path and is marked used, so only images
        // some frame falls in are listed.
        for (const Module& m : modules)
            if (m.index == it->module) {
                frame.insert(QStringLiteral("package"), m.path);
                usedModules.insert(m.index);
            }
        frameList.append(frame);
    }
    QJsonArray images;
    for (const Module& m : modules) {
        if (!usedModules.count(m.index)) continue;
        QJsonObject image{{QStringLiteral("type"), QStringLiteral("elf")},
                          {QStringLiteral("code_file"), m.path},
                          {QStringLiteral("image_addr"), hexAddress(m.base)},
                          {QStringLiteral("image_size"), double(m.size)}};
        if (!m.buildId.isEmpty()) {
            image.insert(QStringLiteral("code_id"), m.buildId);
            image.insert(QStringLiteral("debug_id"), debugId(m.buildId));
        }
        images.append(image);
    }
    const QJsonObject mechanism{
        {QStringLiteral("type"), QStringLiteral("signalhandler")},
        {QStringLiteral("handled"), false},
        {QStringLiteral("synthetic"), true},
        {QStringLiteral("meta"),
         QJsonObject{{QStringLiteral("signal"), QJsonObject{{QStringLiteral("number"), signal},
                                                            {QStringLiteral("code"), code},
                                                            {QStringLiteral("name"), signalName}}}}}};
    const QJsonObject exception{
        {QStringLiteral("type"), signalName},
        {QStringLiteral("value"), signalDescription(signal, signalName)},
        {QStringLiteral("mechanism"), mechanism},
        {QStringLiteral("stacktrace"), QJsonObject{{QStringLiteral("frames"), frameList}}}};
    QJsonArray crumbs;
    for (const Breadcrumb& b : breadcrumbs)
        crumbs.append(QJsonObject{{QStringLiteral("timestamp"), double(b.timeMs) / 1000.0},
                                  {QStringLiteral("category"), QStringLiteral("log")},
                                  {QStringLiteral("level"), QStringLiteral("info")},
                                  {QStringLiteral("message"), b.message}});

    QJsonObject event{
        {QStringLiteral("event_id"), eventId},
        {QStringLiteral("timestamp"), double(timeMs) / 1000.0},
        {QStringLiteral("platform"), QStringLiteral("native")},
        {QStringLiteral("level"), QStringLiteral("fatal")},
        {QStringLiteral("environment"), environment},
        {QStringLiteral("exception"), QJsonObject{{QStringLiteral("values"), QJsonArray{exception}}}},
        {QStringLiteral("debug_meta"), QJsonObject{{QStringLiteral("images"), images}}},
        {QStringLiteral("contexts"),
         QJsonObject{{QStringLiteral("os"), QJsonObject{{QStringLiteral("name"), osName},
                                                        {QStringLiteral("kernel_version"), osRelease}}},
                     {QStringLiteral("device"), QJsonObject{{QStringLiteral("arch"), machine}}}}},
    };
    // release and breadcrumbs are added only when present.
    if (release) event.insert(QStringLiteral("release"), *release);
    if (!crumbs.isEmpty())
        event.insert(QStringLiteral("breadcrumbs"), QJsonObject{{QStringLiteral("values"), crumbs}});
    return event;
}

}  // namespace dovra
