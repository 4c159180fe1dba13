#pragma once
// Overview pages of a project and of a model, and the model summary that also
// heads the whole-model export document.
#include "browser/pages.h"

#include <QSqlDatabase>
#include <QString>

// The complete page of project projectId: its details with the edit and delete
// links, and its models ordered by folder and file name.
QString buildProjectPage(const QSqlDatabase &db, const QString &projectId, const PageContext &ctx);
QString projectPageFileName(const QString &projectId);

// Summary of model modelId. links: table names link to their sections and carry
// the anchors the sections link back to. full: the module list links to one
// table list per diagram and the row of operations is left out.
QString buildModelSummary(const QSqlDatabase &db, const QString &modelId, bool links, bool full);

// The complete page of a model as shown when it is selected.
QString buildModelPage(const QSqlDatabase &db, const QString &modelId, const PageContext &ctx);
QString modelPageFileName(const QString &modelId);

// Name of the project a model belongs to; empty when there is none.
QString modelProjectName(const QSqlDatabase &db, const QString &modelId);
