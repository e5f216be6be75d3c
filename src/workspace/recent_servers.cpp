/*
 * Puts the trimmed login server first, then copies stored names in order, skipping blanks and
 * case-insensitive repeats of that server, until `limit` is reached.
 */
#include "workspace/recent_servers.h"

QStringList RecentServersAfterLogin(const QStringList& stored, const QString& used, int limit) {
    QStringList names;
    const QString current = used.trimmed();
    if (!current.isEmpty()) names.append(current);
    for (const QString& name : stored) {
        if (names.size() >= limit) break;
        if (name.trimmed().isEmpty() || name.trimmed().compare(current, Qt::CaseInsensitive) == 0)
            continue;
        names.append(name);
    }
    return names;
}
