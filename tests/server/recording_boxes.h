#pragma once

#include <QStringList>

#include "app/glob.h"

// Records message boxes instead of showing them, for the life of the object.
class RecordingBoxes : public MessageBoxes {
public:
    RecordingBoxes() : previous_(SetMessageBoxes(this)) {}
    ~RecordingBoxes() override { SetMessageBoxes(previous_); }

    void ShowError(const QString& text) override { errors << text; }
    void ShowInfo(const QString& text) override { infos << text; }
    bool Confirm(const QString&) override { return false; }

    QStringList errors;
    QStringList infos;

private:
    MessageBoxes* previous_;
};
