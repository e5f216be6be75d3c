#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QMdiSubWindow>
#include <QPointer>
#include <functional>
#include <memory>

#include "dblib/connection.h"
#include "dblib/output_format.h"
#include "dblib/query_options.h"
#include "ui/query/find_dialog.h"
#include "workspace/query_sets.h"
#include "workspace/result_handover.h"

class QComboBox;
class QLabel;
class QTabWidget;
class QToolButton;
class QsciScintilla;
class ResultTextPane;
class StatChart;
class TQueryThread;

// The query window: one server connection, an editor, the result pane, the Statistics I/O
// chart, the database list, query sets, Execute and Stop. A child of the frame's
// multiple-document area. UI thread only, except the hand-over calls of its runner, which
// reach the UI thread by blocking invocations; the UI thread never waits for the runner.
class TfrmWork : public QMdiSubWindow, private PaneSink {
    Q_OBJECT
public:
    enum class Page { Query = 0, Result = 1, Statistics = 2 };

    // Logs in for a new window (parent: the dialog's owner); fills the login, returns the
    // connection or nullptr when the user cancelled. By default the Connect dialog.
    using Connector = std::function<OwnedConnection(LoginInfo& login, QWidget* parent)>;
    static Connector ConnectDialog();
    // Makes the window's catalog window (owned by the query window); see SetCatalogFactory.
    using CatalogFactory = std::function<QWidget*(TfrmWork& owner)>;

    // The creation sequence: login, options, database list, first query set, caption, font.
    // nullptr when the login was cancelled (the window is gone again, without a question).
    // The caller adds the window to its QMdiArea (addSubWindow) and shows it.
    static TfrmWork* Create(QWidget* parent = nullptr, const Connector& connect = ConnectDialog());
    ~TfrmWork() override;

    // Running and stopping.
    // A run of text, or (text empty) of the editor's selection or whole text; the latter
    // relabels the current query set. Refused while a run is active or without a connection.
    void RunQueryText(const QString& text = QString());
    void btnRunQueryClick() { RunQueryText(); }
    void btnStopQueryClick();
    bool Running() const;

    // Query sets.
    void btnNewQueryClick();
    void cmbQueriesClick(int index);
    void btnClearClick();
    // A new query set holding text in its editor (the catalog's "open in a query window");
    // false while a run is active.
    bool AddQuerySetWithText(const QString& text);
    int CurrentSet() const { return currentSet_; }
    int QuerySetCount() const { return sets_.Count(); }

    // Options and the two toggle buttons (the frame's No Exec / Statistics I/O end in
    // ApplyToggleOptions too). Options take effect on the connection at once, or at the end
    // of the run when one is active.
    void btnOptionClick();
    void ApplyOptions(const QueryOptions& options);  // what Ok in the dialog does
    const QueryOptions& Options() const { return options_; }
    const OutputFormat& Format() const { return format_; }
    // Each puts its button down or up; down puts the other one up.
    void SetNoExecuteDown(bool down);
    void SetShowStatDown(bool down);
    bool NoExecuteDown() const;
    bool ShowStatDown() const;
    void ApplyToggleOptions();

    // Files.
    void btnOpenClick();
    // Loads a script into the editor; a file that cannot be read or is not text gives one
    // message (an error box, or an information box with infoBox) and leaves the editor and
    // the file name as they were.
    bool LoadScript(const QString& fileName, bool infoBox = false);
    void SaveQueryOrResult();
    bool SaveScriptTo(const QString& fileName);
    bool SaveResultTo(const QString& fileName);
    void SetFileName(const QString& fileName);
    const QString& FileName() const { return fileName_; }

    // Find, replace, go to, undo, help.
    void FindOrReplace(bool again, bool replace);
    void SetFind(const QString& text, const FindOptions& options);
    bool FindNext();
    // Replace (all: Replace All) with the text and options last set.
    void Replace(const QString& replacement, bool all);
    void GoToLine();
    void GoToLineNumber(const QString& answer);
    void UndoEdit();
    void ShowHelp(bool objectHelp);

    // Pages and panes.
    Page ActivePage() const;
    void ShowPage(Page page);
    // The keyboard to the main control of the page shown (the editor on the Query page).
    void FocusShownPage();
    QsciScintilla* Editor() const { return txtQuery_; }
    ResultTextPane* ResultPane() const { return txtAnswer_; }
    StatChart* Chart() const { return crtMain_; }
    // The result pane's lines, each ended by "\n" (what quillon-cli prints for the run).
    QString ResultText() const;
    void UpdateCaption();
    void UpdateCaretPosition();
    void LoadEditorFont();
    void OnSettingsChanged() { LoadEditorFont(); }

    // The catalog. The frame gives the factory; ShowCatalog creates the catalog window once
    // and shows it. While the catalog speaks on this window's connection it marks it, so
    // its messages never reach the result pane.
    void SetCatalogFactory(CatalogFactory factory) { catalogFactory_ = std::move(factory); }
    void ShowCatalog();
    QWidget* CatalogWindow() const { return catalog_; }
    void SetCatalogSpeaking(bool speaking) { catalogSpeaking_ = speaking; }
    Connection DbProc() const { return dbProc_.get(); }
    const LoginInfo& Login() const { return login_; }

    // The closing question (when the window is shown); true for Yes. A window that said Yes
    // here closes without asking again.
    bool ConfirmClose();
    // The program did not end after all: the next close asks again.
    void ForgetCloseAnswer() {
        if (!closing_) closeConfirmed_ = false;
    }

signals:
    // A run started (true) or ended (false).
    void runStateChanged(bool running);
    // btnNoExecute or btnShowStat went up or down.
    void togglesChanged();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    explicit TfrmWork(QWidget* parent);
    void BuildControls();
    bool Connect(const Connector& connect);
    void FillDatabaseList();
    void SelectCurrentDatabase();
    void cmbDBClick(int index);
    void AddQuerySet(const QString& fileName);
    void StoreQuerySet(int index);
    void LoadQuerySet(int index);
    void ClearPane();
    void AppendToPane(const QString& text);
    // Blocks taken from the runner and not yet in the pane: the runner goes on with the next
    // block while the UI thread inserts this one. Everything that reads or adds to the pane
    // puts them in first, so the order stays the server's.
    void DrainPending() const;
    void ShowRunning();
    void ShowIdle();
    void ShowRunInfo(const QString& text);
    void ApplyOptionsToConnection();
    void FinishClose();
    void ReleaseConnection();
    bool FindInEditor();
    bool FindInPane();

    // The hand-over (runner thread, or the UI thread for its own statements).
    void AppendBlock(const QString& text) override;
    void AppendNotice(const QString& text) override;
    void ServerMessage(int severity, int number, const ::ServerMessage& message) override;
    void RunStateChanged(RunState state) override;
    void OnServerMessage(int severity, int number, const ::ServerMessage& message);
    template <typename F>
    void OnUiThread(F&& f);

    // Controls.
    QWidget* panel1_;
    QToolButton* btnNewQuery_;
    QToolButton* btnOpen_;
    QToolButton* btnSave_;
    QToolButton* btnOption_;
    QComboBox* cmbDB_;
    QComboBox* cmbQueries_;
    QToolButton* btnClear_;
    QToolButton* btnRunQuery_;
    QToolButton* btnStopQuery_;
    QToolButton* btnCatalog_;
    QTabWidget* pgcMain_;
    QsciScintilla* txtQuery_;
    ResultTextPane* txtAnswer_;
    StatChart* crtMain_;
    QToolButton* btnNoExecute_;
    QToolButton* btnShowStat_;
    QLabel* pnlFileName_;
    QLabel* pnlRunInfo_;
    QLabel* pnlLineNum_;
    QPointer<FindReplaceDialog> findDialog_;
    QPointer<FindReplaceDialog> replaceDialog_;

    // State.
    OwnedConnection dbProc_;
    LoginInfo login_;
    QueryOptions options_;
    OutputFormat format_;
    QuerySets sets_;
    int currentSet_ = 0;
    QString fileName_;
    QString findText_;
    FindOptions findOptions_;
    bool paneHasLines_ = false;
    mutable QStringList pending_;
    bool drainScheduled_ = false;
    bool accepting_ = false;  // created and shown: server messages go to the pane
    bool catalogSpeaking_ = false;
    bool optionsPending_ = false;
    // From the start of a run until its end has been shown (the runner thread has gone and
    // the controls are back): no second run, no options, no close meanwhile.
    bool busy_ = false;
    bool closeConfirmed_ = false;
    bool closing_ = false;
    QElapsedTimer runClock_;
    bool stopped_ = false;         // Stop was pressed during the run
    int runSet_ = 0;               // the query set whose script runs
    QHash<int, QString> runInfo_;  // rows and time of each set's last run
    CatalogFactory catalogFactory_;
    QPointer<QWidget> catalog_;
    std::unique_ptr<ResultHandOver> handOver_;
    std::unique_ptr<TQueryThread> runner_;
};
