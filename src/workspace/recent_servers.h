#pragma once

#include <QString>
#include <QStringList>

// The Connect dialog's recent servers, most recently used first. After a login the server
// used goes first; when the list is full the oldest one that is not the current one makes
// room, so a new server is always remembered.
QStringList RecentServersAfterLogin(const QStringList& stored, const QString& used, int limit);
