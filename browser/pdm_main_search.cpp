// The main window's search: the search bar's text looked up in the catalog
// behind the waiting window, the hits shown in the table list.
#include "browser/pdm_main.h"

#include "browser/pagetabs.h"
#include "browser/projecttreepanel.h"
#include "browser/search.h"
#include "browser/searchbar.h"
#include "browser/tablelistpanel.h"
#include "common/prompter.h"
#include "import/Unit_waiting.h"
#include "import/jobs.h"

namespace {
// What the search job found: nothing to search for, a failure, or the rows.
struct SearchOutcome {
    bool noTerm = false;
    QString error;
    QList<SearchRow> rows;
};

// The search job, on the worker thread with its own connection.
SearchOutcome searchJob(JobSession &session, const QString &text, bool columns, const SearchScope &scope)
{
    SearchOutcome out;
    if (searchTerm(text).isEmpty()) {
        out.noTerm = true;
        return out;
    }
    if (!session.catalog.isOpen()) {
        out.error = session.catalogError;
        return out;
    }
    Result<QList<SearchRow>> found = runSearch(session.catalog, text, columns, scope);
    if (found)
        out.rows = std::move(*found);
    else
        out.error = found.error();
    return out;
}
} // namespace

void Tfrmmain::searchCatalog()
{
    if (m_projectTree->currentNode() && m_searchBar->searchesEverywhere())
        m_projectTree->clearSelection();
    const QString text = m_searchBar->text();
    const bool columns = m_searchBar->searchesColumns();
    SearchScope scope;
    if (!m_searchBar->searchesEverywhere() && m_projectTree->currentNode()) {
        // A diagram searches its whole model.
        if (m_projectTree->currentLevel() == 0)
            scope = {SearchScope::Project, m_projectTree->currentId()};
        else
            scope = {SearchScope::Model, m_projectTree->selectedModelId()};
    }
    const Result<SearchOutcome> found =
        runJob<SearchOutcome>(this, JobSearch, [text, columns, scope](JobSession &s) { return searchJob(s, text, columns, scope); });
    if (found && found->noTerm) {
        appMessageBox(QStringLiteral("请您输入查询条件!"), msgbox::IconInformation);
    } else if (!found || !found->error.isEmpty()) {
        // A failed search is not an empty result: the list keeps what it showed.
        setStatusText(QStringLiteral("查询失败"));
        appMessageBox(QStringLiteral("查询失败,目录数据库出错:\n") + (found ? found->error : found.error()),
                      msgbox::IconInformation);
    } else {
        m_tableList->fillSearchResults(found->rows);
    }
    m_pageTabs->setHighlightText(m_searchBar->text());
}
