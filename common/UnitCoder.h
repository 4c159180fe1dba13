#pragma once
// The code generator window: one maximised web view showing coder.html,
// which reads the table's dbinfo.js beside it and offers code templates.
//
// This window is the program's only user of Qt WebEngine. It is built as a
// module of its own (tabulorix_coder) that the main program loads the first
// time the window opens, so that starting the program never loads WebEngine.
// The module links Qt only: it shows the page the program prepared.
#include <QDialog>
#include <QUrl>

class QWebEngineProfile;
class QWebEngineView;

class TfrmCoder : public QDialog {
    Q_OBJECT
public:
    TfrmCoder(const QUrl &page, const QString &caption, QWidget *parent = nullptr);
    ~TfrmCoder() override;

    QWebEngineView *webCoder() const { return m_view; }
    // True once the page has loaded (successfully or not).
    bool pageLoaded() const { return m_loaded; }

signals:
    void pageReady(bool ok);

private:
    QWebEngineProfile *m_profile = nullptr;
    QWebEngineView *m_view = nullptr;
    bool m_loaded = false;
};

// The module's entry, looked up by name when the module is loaded: shows the
// window for the page modally and returns once it is closed.
extern "C" Q_DECL_EXPORT void tabulorixShowCoder(QWidget *parent, const QUrl *page, const QString *caption);
