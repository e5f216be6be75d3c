#pragma once

#include <QMainWindow>

// The multiple-document frame that holds the query windows.
class TfrmMain : public QMainWindow {
    Q_OBJECT
public:
    explicit TfrmMain(QWidget* parent = nullptr);
};
