#pragma once

#include <QString>
#include <QStringList>

#include "base/glob.h"

// Records every message box instead of showing it; installed for the life of the object.
class RecordingBoxes : public MessageBoxes {
public:
    RecordingBoxes() : previous_(SetMessageBoxes(this)) {}
    ~RecordingBoxes() override { SetMessageBoxes(previous_); }
    RecordingBoxes(const RecordingBoxes&) = delete;
    RecordingBoxes& operator=(const RecordingBoxes&) = delete;

    void ShowError(const QString& text) override { errors.append(text); }
    void ShowInfo(const QString& text) override { infos.append(text); }
    bool Confirm(const QString& text) override {
        confirms.append(text);
        return answer;
    }

    QStringList errors, infos, confirms;
    bool answer = false;

private:
    MessageBoxes* previous_;
};
