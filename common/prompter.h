#pragma once
// One door for everything that asks or tells the user something, or hands a
// target to the desktop: message boxes, confirmations, file dialogs, input
// boxes and opening documents or links. The program installs the widgets
// version at start; tests install a scripted one that records what was shown.
#include <QString>
#include <QStringList>

namespace msgbox {
// Style flags of appMessageBox (button set, icon, default button).
enum : unsigned {
    Ok = 0x0,
    OkCancel = 0x1,
    YesNo = 0x4,
    IconQuestion = 0x20,
    IconWarning = 0x30,
    IconInformation = 0x40,
    DefButton2 = 0x100,
};
// Results: the button pressed.
enum : int { IdOk = 1, IdCancel = 2, IdYes = 6, IdNo = 7 };
} // namespace msgbox

struct PromptRequest {
    enum Kind { Message, OpenFiles, SaveFile, InputText, OpenTarget, InputPassword };
    Kind kind = Message;
    QString title;
    QString text;      // message text, prompt label, or target to open
    unsigned flags = 0;
    QString filter;    // file dialogs
    QString initial;   // proposed file name or initial input text
};

class Prompter {
public:
    virtual ~Prompter() = default;
    // Shows a modal message box; returns the msgbox::Id* of the button pressed.
    virtual int messageBox(const QString &title, const QString &text, unsigned flags) = 0;
    // File dialogs: empty list / empty text when cancelled.
    virtual QStringList openFiles(const QString &title, const QString &filter, const QString &dir) = 0;
    virtual QString saveFile(const QString &title, const QString &filter, const QString &proposed) = 0;
    // Input box: ok is set to false when cancelled.
    virtual QString inputText(const QString &title, const QString &label, const QString &initial, bool *ok) = 0;
    // Input box whose typed text is not shown (a password); ok as for inputText.
    // Without an override of its own a prompter asks with its plain input box.
    virtual QString inputPassword(const QString &title, const QString &label, bool *ok)
    {
        return inputText(title, label, QString(), ok);
    }
    // Hands a file, folder or address to the desktop; true when the desktop accepted it.
    virtual bool openTarget(const QString &target) = 0;
};

// Answers without showing anything: OK (Yes) to message boxes, cancel to
// everything else. Installed when nothing else is; a base for non-interactive prompters.
class QuietPrompter : public Prompter {
public:
    int messageBox(const QString &title, const QString &text, unsigned flags) override;
    QStringList openFiles(const QString &, const QString &, const QString &) override { return {}; }
    QString saveFile(const QString &, const QString &, const QString &) override { return {}; }
    QString inputText(const QString &, const QString &, const QString &, bool *ok) override
    {
        if (ok)
            *ok = false;
        return {};
    }
    bool openTarget(const QString &) override { return false; }
};

// The installed prompter (never null: a quiet one that answers OK/cancel is installed by default).
Prompter *prompter();
// Installs p (not owned); nullptr restores the quiet default.
void setPrompter(Prompter *p);

// Modal message box captioned with the application title; returns msgbox::Id*.
int appMessageBox(const QString &text, unsigned flags);
// Opens a file, folder or address with the desktop (trimmed target); true on success,
// false for a blank target, which is not handed over.
bool shellOpen(const QString &target);
// The same with the target unchanged and the outcome ignored.
void shellOpenLink(const QString &target);

// Scripted prompter for tests and for the command line: records every request
// and answers from a queue (message boxes answer IdOk when the queue is empty).
class ScriptedPrompter : public Prompter {
public:
    QList<PromptRequest> shown;
    QList<int> messageAnswers;
    QList<QStringList> fileAnswers;
    QList<QString> textAnswers;   // for saveFile and inputText; an empty text means cancel
    bool openResult = true;

    int messageBox(const QString &title, const QString &text, unsigned flags) override;
    QStringList openFiles(const QString &title, const QString &filter, const QString &dir) override;
    QString saveFile(const QString &title, const QString &filter, const QString &proposed) override;
    QString inputText(const QString &title, const QString &label, const QString &initial, bool *ok) override;
    // Answers from textAnswers too.
    QString inputPassword(const QString &title, const QString &label, bool *ok) override;
    bool openTarget(const QString &target) override;

    // Texts of the message boxes shown so far, in order.
    QStringList messages() const;
    QStringList openedTargets() const;
};
