#pragma once
// The question shown when a newer version is published: its notes page and
// "更新" / "取消". Accepting means the user confirmed the update.
#include <QDialog>

class QGroupBox;
class QLabel;
class QPushButton;
class HtmlView;

class TfrmUpdateConfirm : public QDialog {
    Q_OBJECT
public:
    // serverVer is the version named to the user; notesAddress the page of
    // the update notes (a file, a file: address or an allowed web address).
    TfrmUpdateConfirm(QWidget *parent, const QString &serverVer, const QString &notesAddress);

    QGroupBox *GroupBox1 = nullptr;
    HtmlView *WebBrowser1 = nullptr;
    QLabel *Label1 = nullptr;
    QPushButton *Button1 = nullptr; // "更新"
    QPushButton *Button2 = nullptr; // "取消"

private:
    // Failures leave the view empty: the notes are a courtesy.
    void loadNotes(const QString &address);
};
