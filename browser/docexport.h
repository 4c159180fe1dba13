#pragma once
// Whole-model export as one HTML document (also saved as ".doc", which word
// processors open as a document) and one table as wiki table text.
#include "browser/pages.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// The export document: the model summary with linked table lists, a rule, then
// every table's section in name order, each followed by a link back to the
// summary. It carries no search highlight, toolbar or advert frame.
QString buildModelDocument(const QSqlDatabase &db, const QString &modelId, const QString &title,
                           const PageContext &ctx);
// Writes the export document whole into targetPath (".html" or ".doc": the same
// bytes). False with the reason in *error when the file could not be written;
// an existing file then keeps its old content.
bool exportModelDocument(const QSqlDatabase &db, const QString &modelId, const QString &title,
                         const QString &targetPath, const PageContext &ctx, QString *error = nullptr);

// Lines of the wiki table of one table (a memo of several lines keeps its line
// breaks inside its line).
QStringList wikiTableLines(const QSqlDatabase &db, const QString &modelId, const QString &tableName);
// The wiki text: every line ended by CR LF.
QString buildWikiTable(const QSqlDatabase &db, const QString &modelId, const QString &tableName);
// Writes the wiki text whole into path, in the pages' code page.
bool writeWikiTable(const QSqlDatabase &db, const QString &modelId, const QString &tableName, const QString &path,
                    QString *error = nullptr);
