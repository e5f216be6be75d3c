#pragma once

#include <gtest/gtest.h>

#include <QMdiArea>
#include <QTemporaryDir>
#include <memory>
#include <mutex>

#include "base/message_boxes.h"
#include "startup/start_up.h"
#include "support/local_server.h"
#include "ui/query/query_window.h"

// Message boxes recorded instead of shown; Confirm answers with `answer`. Thread-safe:
// a runner thread may report too.
class UiBoxes : public MessageBoxes {
public:
    UiBoxes() : previous_(SetMessageBoxes(this)) {}
    ~UiBoxes() override { SetMessageBoxes(previous_); }
    void ShowError(const QString& text) override {
        std::lock_guard lock(mutex_);
        errors.append(text);
    }
    void ShowInfo(const QString& text) override {
        std::lock_guard lock(mutex_);
        infos.append(text);
    }
    bool Confirm(const QString& text) override {
        std::lock_guard lock(mutex_);
        confirms.append(text);
        return answer;
    }
    QStringList errors, infos, confirms;
    bool answer = true;

private:
    std::mutex mutex_;
    MessageBoxes* previous_;
};

// One quillon-server per test suite; each test has fresh settings and an MDI area for its
// query windows, which log in as sa.
class UiSession : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;

    // A logged-in, shown query window; nullptr (test failure) when the login fails.
    TfrmWork* Open();
    static TfrmWork::Connector SaLogin(const std::string& hostPort);
    // Runs text (or the editor's content when empty) and waits until the run has ended.
    static bool RunAndWait(TfrmWork* w, const QString& text = QString(), int timeoutMs = 60000);
    static bool WaitIdle(TfrmWork* w, int timeoutMs = 60000);
    // Closes the window (answering Yes) and waits until it is gone.
    static bool CloseAndWait(TfrmWork* w, int timeoutMs = 60000);
    // The output of quillon-cli for a script, with the same defaults as a new window.
    static std::string CliOutputOf(const std::string& script, std::vector<std::string> extra = {});

    static std::unique_ptr<LocalServer> server_;
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<UiBoxes> boxes_;
    std::unique_ptr<QMdiArea> area_;
};
