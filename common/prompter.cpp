#include "common/prompter.h"

#include <QMutex>
#include <QMutexLocker>

namespace {
QMutex g_scriptLock;

// Used when nothing else is installed (tools that must never block on a dialog).
class QuietPrompter : public Prompter {
public:
    int messageBox(const QString &, const QString &, unsigned flags) override
    {
        return (flags & 0xF) == msgbox::YesNo ? msgbox::IdYes : msgbox::IdOk;
    }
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

QuietPrompter g_quiet;
Prompter *g_current = &g_quiet;
} // namespace

Prompter *prompter() { return g_current; }

void setPrompter(Prompter *p) { g_current = p ? p : &g_quiet; }

int ScriptedPrompter::messageBox(const QString &title, const QString &text, unsigned flags)
{
    QMutexLocker lock(&g_scriptLock);
    shown.append({PromptRequest::Message, title, text, flags, {}, {}});
    if (!messageAnswers.isEmpty())
        return messageAnswers.takeFirst();
    return (flags & 0xF) == msgbox::YesNo ? msgbox::IdYes : msgbox::IdOk;
}

QStringList ScriptedPrompter::openFiles(const QString &title, const QString &filter, const QString &dir)
{
    QMutexLocker lock(&g_scriptLock);
    shown.append({PromptRequest::OpenFiles, title, {}, 0, filter, dir});
    return fileAnswers.isEmpty() ? QStringList() : fileAnswers.takeFirst();
}

QString ScriptedPrompter::saveFile(const QString &title, const QString &filter, const QString &proposed)
{
    QMutexLocker lock(&g_scriptLock);
    shown.append({PromptRequest::SaveFile, title, {}, 0, filter, proposed});
    return textAnswers.isEmpty() ? QString() : textAnswers.takeFirst();
}

QString ScriptedPrompter::inputText(const QString &title, const QString &label, const QString &initial, bool *ok)
{
    QMutexLocker lock(&g_scriptLock);
    shown.append({PromptRequest::InputText, title, label, 0, {}, initial});
    const QString answer = textAnswers.isEmpty() ? QString() : textAnswers.takeFirst();
    if (ok)
        *ok = !answer.isEmpty();
    return answer;
}

bool ScriptedPrompter::openTarget(const QString &target)
{
    QMutexLocker lock(&g_scriptLock);
    shown.append({PromptRequest::OpenTarget, {}, target, 0, {}, {}});
    return openResult;
}

QStringList ScriptedPrompter::messages() const
{
    QMutexLocker lock(&g_scriptLock);
    QStringList out;
    for (const auto &r : shown)
        if (r.kind == PromptRequest::Message)
            out << r.text;
    return out;
}

QStringList ScriptedPrompter::openedTargets() const
{
    QMutexLocker lock(&g_scriptLock);
    QStringList out;
    for (const auto &r : shown)
        if (r.kind == PromptRequest::OpenTarget)
            out << r.text;
    return out;
}
