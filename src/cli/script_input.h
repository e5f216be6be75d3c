#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// A script's bytes as lines. Without an encoding: UTF-8 (a byte order mark is dropped), or
// UTF-16 when it starts with a byte order mark. `encoding` names another one ("latin1",
// "utf-16le", ...). Bytes the encoding cannot read and NUL characters are refused with `error`
// naming the line, never turned into something else.
bool DecodeScript(const QByteArray& bytes, const QString& encoding, const QString& source,
                  QStringList& lines, QString& error);
