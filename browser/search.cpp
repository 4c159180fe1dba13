#include "browser/search.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

namespace {

// A LIKE pattern "%term%" in which the term's own % and _ (and the escape
// character) match literally; used with ESCAPE '\'.
QString containsPattern(const QString &term)
{
    QString escaped;
    escaped.reserve(term.size() + 10);
    for (const QChar c : term) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('%') || c == QLatin1Char('_'))
            escaped += QLatin1Char('\\');
        escaped += c;
    }
    return QLatin1Char('%') + escaped + QLatin1Char('%');
}

const char *const kLike = " like ? ESCAPE '\\'";

} // namespace

QString searchTerm(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin).unicode() <= 32)
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= 32)
        --end;
    return text.mid(begin, end - begin);
}

QList<SearchRow> runSearch(const QSqlDatabase &db, const QString &text, bool columns, const SearchScope &scope,
                           QString *error)
{
    QList<SearchRow> rows;
    const QString term = searchTerm(text);
    if (term.isEmpty())
        return rows;

    const QString like = QString::fromLatin1(kLike);
    // Only the models of the scope; in a column search the clause stands on
    // the columns, where the key index serves it.
    const QString alias = columns ? QStringLiteral("B") : QStringLiteral("A");
    QString scopeClause;
    if (scope.kind == SearchScope::Model)
        scopeClause = QStringLiteral(" AND %1.PDM_ID =?").arg(alias);
    else if (scope.kind == SearchScope::Project)
        scopeClause = QStringLiteral(" AND %1.PDM_ID IN (SELECT PDM_ID FROM PDM_INFO WHERE PROJECT_ID=?)").arg(alias);

    // The project name and the model file come from the model's row and its
    // project's row (both keyed), so the names cost no query per table. Each
    // table row joins at most one of each, so DISTINCT A.* (column search)
    // keeps its meaning.
    QString sql = QStringLiteral("select ") + (columns ? QStringLiteral("DISTINCT ") : QString())
        + QStringLiteral("A.*, P.PROJECT_NAME AS SEARCH_PROJECT_NAME, M.PDM_FILE AS SEARCH_PDM_FILE"
                                 " from TABLE_INFO A"
                                 " LEFT JOIN PDM_INFO M ON M.PDM_ID=A.PDM_ID"
                                 " LEFT JOIN PROJECT_INFO P ON P.PROJECT_ID=M.PROJECT_ID WHERE ");
    if (!columns) {
        sql += QStringLiteral(" (A.TABLE_NAME") + like + QStringLiteral(" OR A.TABLE_MEMO") + like
            + QStringLiteral(" OR A.TABLE_DESC") + like + QStringLiteral(")") + scopeClause;
    } else {
        // Tables joined with their matching columns on PDM_ID and TABLE_NAME.
        // The columns are scanned once and the tables found through their
        // key index; joining the other way round (every table probing its
        // columns) takes three times as long on a large catalog.
        sql += QStringLiteral(" (A.PDM_ID, A.TABLE_NAME) IN (SELECT B.PDM_ID, B.TABLE_NAME FROM TABLE_FIELDS B WHERE "
                              " (B.FIELD_NAME")
            + like + QStringLiteral(" OR B.FILED_DESC") + like + QStringLiteral(" OR B.FILED_MEMO") + like
            + QStringLiteral(")") + scopeClause + QStringLiteral(")");
    }
    sql += QStringLiteral(" ORDER BY A.TABLE_NAME");

    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.prepare(sql)) {
        if (error)
            *error = q.lastError().text();
        return rows;
    }
    const QString pattern = containsPattern(term);
    for (int i = 0; i < 3; ++i)
        q.addBindValue(pattern);
    if (scope.kind != SearchScope::All)
        q.addBindValue(scope.id);
    if (!q.exec()) {
        if (error)
            *error = q.lastError().text();
        return rows;
    }
    const QSqlRecord rec = q.record();
    const int iName = rec.indexOf(QStringLiteral("TABLE_NAME"));
    const int iDesc = rec.indexOf(QStringLiteral("TABLE_DESC"));
    const int iModel = rec.indexOf(QStringLiteral("PDM_ID"));
    const int iProject = rec.indexOf(QStringLiteral("SEARCH_PROJECT_NAME"));
    const int iFile = rec.indexOf(QStringLiteral("SEARCH_PDM_FILE"));
    while (q.next())
        rows.append({q.value(iName).toString(), q.value(iDesc).toString(), q.value(iProject).toString(),
                     q.value(iFile).toString(), q.value(iModel).toString()});
    if (q.lastError().isValid()) {
        if (error)
            *error = q.lastError().text();
        rows.clear();
    }
    return rows;
}

int gbByteLength(const QString &text)
{
    int bytes = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.unicode() < 0x80) {
            bytes += 1;
        } else {
            bytes += 2;
            // A character outside the basic plane is one character of two units.
            if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
                ++i;
        }
    }
    return bytes;
}

QStringList suggestTables(const QSqlDatabase &db, const QString &text)
{
    QStringList names;
    if (gbByteLength(text) < 3)
        return names;
    QSqlQuery q(db);
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT DISTINCT(TABLE_NAME) FROM TABLE_INFO WHERE TABLE_NAME")
              + QString::fromLatin1(kLike));
    q.addBindValue(containsPattern(text));
    if (q.exec())
        while (q.next())
            names << q.value(0).toString();
    return names;
}

int locateRow(const QStringList &captions, const QString &typed)
{
    const QString key = typed.toUpper();
    for (qsizetype i = 0; i < captions.size(); ++i) {
        const QString &c = captions.at(i);
        if (c.size() >= key.size() && QStringView(c).left(key.size()) == key)
            return int(i);
    }
    return -1;
}
