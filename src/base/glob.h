#pragma once

#include <QChar>
#include <QString>
#include <cstdint>

#include "base/message_boxes.h"

// Small operations shared by every layer (the message boxes come with this header).

// Copy of text with every `from` replaced by `to`.
QString ReplaceChar(const QString& text, QChar from, QChar to);

// Version information of a program. There are no version resources on Linux: the
// information is a text file of "Key=Value" lines (UTF-8; blank lines and lines starting with
// '#' are ignored; keys compare exactly), e.g. "FileVersion=1.0.0.12". fileName names that
// file, or a program whose information sits beside it as "<program>.version".
// Copies the value of `key` into buffer (at most size - 1 bytes, always zero-terminated)
// when buffer is given; sets *version to the packed numbers (1.2.3.4 -> 0x01020304; parts
// separated by '.' or ',', decimal, 0x hexadecimal or leading-0 octal, low 8 bits each,
// missing parts 0) when given. Returns the length of the value, or 0 (buffer untouched) when
// there is no such information.
int ReadVersionString(const QString& fileName, const QString& key, char* buffer, int size,
                      std::uint32_t* version = nullptr);
// The version information file of this program (written by the build beside the programs).
QString ProgramVersionFile();
