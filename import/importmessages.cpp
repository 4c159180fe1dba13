/*
 * Turns an import's failure into words and shows them. failureWords fills message boxes for the
 * windows and one line for the command line, and tellUser shows the boxes through the prompter,
 * then opens any help page. tellImportOutcome chains the two, and confirmReread asks the reread
 * question before an import.
 */
#include "import/importmessages.h"

#include "common/PubUtils.h"
#include "common/prompter.h"
#include "common/settingsstore.h"

#include <QDir>

FailureWords failureWords(const ImportFailure &f)
{
    const QString file = QDir::toNativeSeparators(f.path);
    // An untitled box, information icon by default; its empty title makes tellUser show it with
    // appMessageBox.
    auto box = [](const QString &text, unsigned flags = msgbox::IconInformation) { return UserMessage{QString(), text, flags}; };
    FailureWords w;
    switch (f.kind) {
    // None leaves messages, target and line empty, so tellUser shows nothing.
    case ImportFailure::None:
        break;
    case ImportFailure::Unreadable:
        w.messages = {box(QStringLiteral("读取pdm文件错误,可能文件丢失或者被占用!"), msgbox::IconQuestion)};
        w.line = QStringLiteral("cannot open or read the file");
        break;
    case ImportFailure::Refused:
        w.messages = {box(f.detail)};
        // The detail is shown as it is in the box; newlines become blanks so the command line
        // stays one line.
        w.line = QString(f.detail).replace(QLatin1Char('\n'), QLatin1Char(' '));
        break;
    case ImportFailure::Empty:
        w.messages = {box(QStringLiteral("文件%1是空文件,没有可以导入的数据字典。").arg(file))};
        w.line = QStringLiteral("the file is empty");
        break;
    case ImportFailure::BinaryModel:
    // Both kinds share the box and the help page; only the line differs, NotXml's carrying the
    // detail.
    case ImportFailure::NotXml:
        w.messages = {box(QStringLiteral("文件%1不是XML格式的pdm文件(可能是PowerDesigner的二进制格式),无法读取。\n"
                                         "请在PowerDesigner中用“另存为”把它保存为XML格式后再导入。")
                              .arg(file))};
        w.openTarget = makerUrl() + QStringLiteral("saveas.html");
        w.line = f.kind == ImportFailure::BinaryModel
            ? QStringLiteral("a binary PowerDesigner model file: open it in PowerDesigner and save it as XML "
                             "(Save As, type Physical Data Model (xml))")
            : QStringLiteral("not an XML model file: ") + f.detail;
        break;
    case ImportFailure::InvalidChar:
        // Two boxes, shown in order: the general guidance first, then the parser's detail.
        w.messages = {box(QStringLiteral("该文件存在怪字符导致无法被XML解析器正确解析，详细见后面错误信息的Line行数。"
                                         "解决办法：使用文本编辑器打开该文件，找到错误行数，对该行数据进行修改，然后重新读取即可！")),
                      box(f.detail)};
        w.line = QStringLiteral("invalid character: ") + f.detail;
        break;
    case ImportFailure::NotWellFormed:
        w.messages = {box(QStringLiteral("文件%1不是完整有效的XML文件,无法读取:\n%2").arg(file, f.detail))};
        w.line = QStringLiteral("not well-formed XML: ") + f.detail;
        break;
    case ImportFailure::Catalog:
        w.messages = {box(QStringLiteral("pdm文件%1没有入库,目录数据库没有改动。\n%2")
                              .arg(file, f.detail.isEmpty() ? QStringLiteral("导入中断。") : f.detail))};
        w.line = f.detail.isEmpty() ? QStringLiteral("the import stopped") : f.detail;
        break;
    case ImportFailure::RefusedTableRow:
        // The only titled message, so it goes through the prompter's messageBox with a warning
        // icon.
        w.messages = {UserMessage{QStringLiteral("ERROR:"), f.detail, msgbox::IconWarning}};
        w.line = QStringLiteral("the catalog could not be written: ") + f.detail;
        break;
    case ImportFailure::RefusedColumnRow:
        w.messages = {box(QStringLiteral("系统异常。请联系软件开发商!") + f.detail)};
        w.line = QStringLiteral("the catalog could not be written: ") + f.detail;
        break;
    case ImportFailure::Cancelled:
        // The user stopped it and knows: nothing to show.
        w.line = QStringLiteral("cancelled; nothing was stored");
        break;
    }
    return w;
}

void tellUser(const FailureWords &words)
{
    for (const UserMessage &m : words.messages) {
        if (m.title.isEmpty())
            appMessageBox(m.text, m.flags);
        else
            prompter()->messageBox(m.title, m.text, m.flags);
    }
    // The help page is opened only after every message has been shown.
    if (!words.openTarget.isEmpty())
        shellOpen(words.openTarget);
}

UserMessage rereadQuestion(const QString &source)
{
    return {QStringLiteral("提示"),
            QStringLiteral("文件'") + source
                + QStringLiteral("'已经被读取过,确认将该文件重新入库吗(重新入库就是将该PDM文件重新读入本地数据库中)?"),
            msgbox::OkCancel | msgbox::IconInformation};
}

ModelLookup confirmReread(const ModelLookup &found, const QString &source)
{
    // Every kind except NeedsConfirmation passes through unchanged, model id included.
    if (found.kind != ModelLookup::NeedsConfirmation)
        return found;
    const UserMessage q = rereadQuestion(source);
    // Only IdOk confirms; any other answer declines and drops the model id.
    if (prompter()->messageBox(q.title, q.text, q.flags) == msgbox::IdOk)
        return {ModelLookup::Known, found.modelId};
    return {ModelLookup::Declined, QString()};
}

bool tellImportOutcome(const ImportResult &r, bool nameTheFile)
{
    // A stored or declined import shows nothing; a declined one still returns false.
    if (r.ok || r.declined)
        return r.ok;
    FailureWords words = failureWords(r.failure);
    // Among several files, every message says which file it is about.
    if (nameTheFile) {
        const QString file = QDir::toNativeSeparators(r.failure.path);
        for (UserMessage &m : words.messages)
            if (!file.isEmpty() && !m.text.contains(file))
                m.text = file + QLatin1Char('\n') + m.text;
    }
    tellUser(words);
    return false;
}
