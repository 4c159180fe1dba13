#pragma once
// The prompt interface on real widgets: message boxes, file and input dialogs,
// and the desktop's opener. Safe to call from a worker thread: the dialog is
// shown on the user-interface thread and the caller waits for the answer.
#include "common/prompter.h"

class WidgetPrompter : public Prompter {
public:
    int messageBox(const QString &title, const QString &text, unsigned flags) override;
    QStringList openFiles(const QString &title, const QString &filter, const QString &dir) override;
    QString saveFile(const QString &title, const QString &filter, const QString &proposed) override;
    QString inputText(const QString &title, const QString &label, const QString &initial, bool *ok) override;
    QString inputPassword(const QString &title, const QString &label, bool *ok) override;
    bool openTarget(const QString &target) override;
};
