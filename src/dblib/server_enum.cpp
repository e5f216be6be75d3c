/*
 * Collects server names from the local FreeTDS configuration files and from SQL Server Browser
 * answers over UDP, and packs them into the caller's buffer. The file readers and the network
 * search each produce plain string lists, duplicates included. dbserverenum joins these,
 * configured names first, then drops repeats and writes the rest. A failed network search does not
 * discard the configured names; it only changes the return code.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <QTextStream>
#include <chrono>
#include <cstring>

#include "base/settings.h"
#include "dblib/dblib.h"

namespace {

// The names `nameOf` finds in the lines of a text file (empty: the line names none), in
// file order; none when the file cannot be read.
template <typename NameOf>
QStringList NamesInFile(const QString& path, NameOf nameOf) {
    QStringList names;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return names;
    QTextStream in(&file);
    while (!in.atEnd())
        if (QString name = nameOf(in.readLine()); !name.isEmpty()) names.append(name);
    return names;
}

// Sections of one freetds.conf, in file order, without [global].
QStringList ConfSections(const QString& path) {
    return NamesInFile(path, [](const QString& raw) {
        const QString line = raw.trimmed();
        // A section "[ sales ]" gives "sales"; "[]" gives an empty name, which NamesInFile leaves
        // out.
        if (!line.startsWith(QLatin1Char('[')) || !line.endsWith(QLatin1Char(']')))
            return QString();
        QString name = line.mid(1, line.size() - 2).trimmed();
        if (name.compare(QLatin1String("global"), Qt::CaseInsensitive) == 0) return QString();
        return name;
    });
}

// Server names of an interfaces file: the lines that start in the first column.
QStringList InterfaceNames(const QString& path) {
    return NamesInFile(path, [](const QString& line) {
        // Indented lines belong to the entry above them, so they name no server.
        if (line.isEmpty() || line[0].isSpace() || line[0] == QLatin1Char('#')) return QString();
        return line.section(QRegularExpression(QStringLiteral("\\s+")), 0, 0);
    });
}

// In the order FreeTDS reads them.
QStringList ConfiguredServers() {
    QStringList files;
    // The order matters beyond reading: of names that differ only in case, dbserverenum keeps the
    // first spelling.
    if (QByteArray env = qgetenv("FREETDSCONF"); !env.isEmpty())
        files.append(QString::fromLocal8Bit(env));
    files.append(QDir::homePath() + QStringLiteral("/.freetds.conf"));
    files.append(QStringLiteral("/etc/freetds/freetds.conf"));
    QStringList names;
    for (const QString& file : files) names += ConfSections(file);
    names += InterfaceNames(QDir::homePath() + QStringLiteral("/.interfaces"));
    QByteArray sybase = qgetenv("SYBASE");
    names += InterfaceNames(
        (sybase.isEmpty() ? QStringLiteral("/etc/freetds") : QString::fromLocal8Bit(sybase)) +
        QStringLiteral("/interfaces"));
    return names;
}

struct BrowseAddress {
    sockaddr_in address{};
};

QList<BrowseAddress> BrowseAddresses() {
    QList<BrowseAddress> result;
    const QString text = ReadSetting(QStringLiteral("BrowseAddresses"),
                                     QLatin1String(settings::kDefaultBrowseAddresses));
    const QStringList entries =
        text.split(QRegularExpression(QStringLiteral("[,;\\s]+")), Qt::SkipEmptyParts);
    for (const QString& entry : entries) {
        QString host = entry;
        int port = 1434;
        // A colon in first place is not split off; the entry then stays whole and fails in
        // inet_pton below.
        if (int colon = entry.lastIndexOf(QLatin1Char(':')); colon > 0) {
            bool ok = false;
            port = entry.mid(colon + 1).toInt(&ok);
            // A bad port drops the whole entry instead of falling back to 1434.
            if (!ok || port <= 0 || port > 65535) continue;
            host = entry.left(colon);
        }
        BrowseAddress target;
        target.address.sin_family = AF_INET;
        target.address.sin_port = htons(static_cast<uint16_t>(port));
        // inet_pton accepts only dotted IPv4 text, so a host name is skipped without any lookup.
        if (inet_pton(AF_INET, host.toLatin1().constData(), &target.address.sin_addr) != 1)
            continue;
        result.append(target);
    }
    return result;
}

// "ServerName;H;InstanceName;I;...;;" entries -> "H\I", or "H" for the default instance.
QStringList ParseBrowserAnswer(const QByteArray& data) {
    QStringList names;
    // "ServerName;DB1;InstanceName;SALES;;" splits into one instance and an empty rest. The
    // instance gives "DB1\SALES"; the rest has no host and is skipped.
    const QStringList instances = QString::fromLatin1(data).split(QStringLiteral(";;"));
    for (const QString& instance : instances) {
        const QStringList parts = instance.split(QLatin1Char(';'));
        QString host, name;
        // Keys and values alternate; the bound i + 1 ignores a last key without a value.
        for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
            if (parts[i].compare(QLatin1String("ServerName"), Qt::CaseInsensitive) == 0)
                host = parts[i + 1];
            else if (parts[i].compare(QLatin1String("InstanceName"), Qt::CaseInsensitive) == 0)
                name = parts[i + 1];
        }
        if (host.isEmpty()) continue;
        // MSSQLSERVER is the name of the default instance, which is reached by the host name
        // alone.
        names.append(name.isEmpty() ||
                             name.compare(QLatin1String("MSSQLSERVER"), Qt::CaseInsensitive) == 0
                         ? host
                         : host + QLatin1Char('\\') + name);
    }
    return names;
}

// Asks the SQL Server Browsers (unicast CLNT_UCAST_EX) and collects answers for one second.
bool BrowseNetwork(QStringList& names) {
    const QList<BrowseAddress> targets = BrowseAddresses();
    // Having nobody to ask counts as success, so an empty setting does not make the search report
    // a network failure.
    if (targets.isEmpty()) return true;
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    // Only for a broadcast address that the user wrote into the setting.
    int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    const char request = 0x03;
    bool sent = false;
    // The |= evaluates sendto for each target even after one has succeeded; a single successful
    // send is enough to wait for answers.
    for (const BrowseAddress& target : targets)
        sent |= sendto(fd, &request, 1, 0, reinterpret_cast<const sockaddr*>(&target.address),
                       sizeof target.address) == 1;
    if (sent) {
        using Clock = std::chrono::steady_clock;
        // One deadline covers all the answers: each pass polls only for the time left, so a stream
        // of datagrams cannot extend the second.
        const auto deadline = Clock::now() + std::chrono::seconds(1);
        for (;;) {
            auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) break;
            pollfd p{fd, POLLIN, 0};
            int ready = poll(&p, 1, static_cast<int>(left.count()));
            // A signal only interrupts the wait; the next pass computes the remaining time again.
            if (ready < 0 && errno == EINTR) continue;
            if (ready <= 0) break;
            char answer[65536];
            ssize_t n = recv(fd, answer, sizeof answer, 0);
            // Three header bytes come first: 0x05, then the text length with its low byte first,
            // so 0x2C 0x01 means 300. A failed recv returns -1 and is skipped here too.
            if (n < 3 || static_cast<unsigned char>(answer[0]) != 0x05) continue;
            std::size_t size =
                static_cast<unsigned char>(answer[1]) |
                (static_cast<std::size_t>(static_cast<unsigned char>(answer[2])) << 8);
            // The announced length may exceed what arrived, so it is capped at the bytes received
            // after the header. The check above keeps n - 3 from going negative.
            size = std::min(size, static_cast<std::size_t>(n - 3));
            names += ParseBrowserAnswer(QByteArray(answer + 3, static_cast<qsizetype>(size)));
        }
    }
    close(fd);
    return sent;
}

}  // namespace

// Writes the names as UTF-8, each ended by a NUL, and sets *count to their number. No extra NUL
// closes the list, so the caller has to go by the count, which is zeroed before the other
// arguments are checked.
int dbserverenum(unsigned short searchMode, char* buffer, int bufferSize, unsigned short* count) {
    if (count != nullptr) *count = 0;
    if (buffer == nullptr || bufferSize <= 0 || count == nullptr) return NOT_SUPPORTED;
    QStringList names;
    if (searchMode & LOC_SEARCH) names += ConfiguredServers();
    bool network = true;
    // Stays true when no network search was asked for, so a purely local search ends in
    // ENUM_SUCCESS.
    if (searchMode & NET_SEARCH) network = BrowseNetwork(names);

    QSet<QString> seen;
    int used = 0;
    for (const QString& name : names) {
        if (seen.contains(name.toLower())) continue;
        seen.insert(name.toLower());
        QByteArray bytes = name.toUtf8();
        // Names are written whole or not at all. With a buffer of 10, "SALES" takes 6 bytes;
        // "TEST" would need 5 more, so the call returns MORE_DATA with a count of 1 and the first
        // name intact. This result takes precedence over a network failure.
        if (used + bytes.size() + 1 > bufferSize) return MORE_DATA;
        std::memcpy(buffer + used, bytes.constData(), static_cast<std::size_t>(bytes.size()));
        used += static_cast<int>(bytes.size());
        buffer[used++] = '\0';
        ++*count;
    }
    return network ? ENUM_SUCCESS : NET_NOT_AVAIL;
}
