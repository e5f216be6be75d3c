#pragma once

#include <QTimer>
#include <memory>

#include "ui/frame/main_window.h"
#include "ui/support/ui_session.h"

// A frame for the tests to drive: its own timer stopped, its query windows closed with Yes
// at the end. The fixture gives it a connector and shows it.
class FrameSession : public UiSession {
protected:
    void SetUp() override {
        UiSession::SetUp();
        frame_ = std::make_unique<TfrmMain>();
        frame_->findChild<QTimer*>(QStringLiteral("tmrMain"))->stop();
    }
    void TearDown() override {
        boxes_->answer = true;
        for (TfrmWork* w : frame_->QueryWindows()) CloseAndWait(w);
        frame_.reset();
        UiSession::TearDown();
    }

    std::unique_ptr<TfrmMain> frame_;
};
