/*
 * Holds the process-wide prompter pointer, which defaults to a quiet instance, and implements the
 * quiet and scripted prompters. The helpers route message boxes and desktop opens through
 * whichever prompter is installed. Each scripted call appends a PromptRequest to shown and takes
 * the next queued answer. One mutex is shared by every scripted instance, so recording a request
 * and reading back the record do not interleave across threads.
 */
#include "common/prompter.h"

#include "common/PubUtils.h"
#include "common/apppaths.h"

#include <QMutex>
#include <QMutexLocker>

namespace {
QMutex g_scriptLock;

QuietPrompter g_quiet;
Prompter *g_current = &g_quiet;
} // namespace

int QuietPrompter::messageBox(const QString &, const QString &, unsigned flags)
{
    // The low four bits hold the button set. Flags 0x124 (YesNo, IconQuestion, DefButton2) mask to
    // 0x4, so the box answers IdYes, while OkCancel or Ok answer IdOk.
    return (flags & 0xF) == msgbox::YesNo ? msgbox::IdYes : msgbox::IdOk;
}

Prompter *prompter() { return g_current; }

// Falling back to the quiet instance on null is what keeps prompter() from ever returning null.
void setPrompter(Prompter *p) { g_current = p ? p : &g_quiet; }

int ScriptedPrompter::messageBox(const QString &title, const QString &text, unsigned flags)
{
    QMutexLocker lock(&g_scriptLock);
    shown.append({PromptRequest::Message, title, text, flags, {}, {}});
    if (!messageAnswers.isEmpty())
        return messageAnswers.takeFirst();
    // With no queued answer a scripted box answers the same way the quiet prompter does.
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
    // saveFile, inputText and inputPassword all take from the one textAnswers queue, so tests must
    // queue their answers in call order.
    return textAnswers.isEmpty() ? QString() : textAnswers.takeFirst();
}

QString ScriptedPrompter::inputText(const QString &title, const QString &label, const QString &initial, bool *ok)
{
    QMutexLocker lock(&g_scriptLock);
    shown.append({PromptRequest::InputText, title, label, 0, {}, initial});
    const QString answer = textAnswers.isEmpty() ? QString() : textAnswers.takeFirst();
    // A missing or empty answer reports ok as false, the same as a cancelled box.
    if (ok)
        *ok = !answer.isEmpty();
    return answer;
}

QString ScriptedPrompter::inputPassword(const QString &title, const QString &label, bool *ok)
{
    QMutexLocker lock(&g_scriptLock);
    shown.append({PromptRequest::InputPassword, title, label, 0, {}, {}});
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

int appMessageBox(const QString &text, unsigned flags) { return prompter()->messageBox(appTitle(), text, flags); }

bool shellOpen(const QString &target)
{
    // A blank target never reaches the prompter, so nothing is recorded or opened for it.
    const QString t = trimControl(target);
    if (t.isEmpty())
        return false;
    return prompter()->openTarget(t);
}

// Unlike shellOpen, a blank target is still handed to the prompter.
void shellOpenLink(const QString &target) { prompter()->openTarget(target); }
