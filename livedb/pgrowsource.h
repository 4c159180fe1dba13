#pragma once
// The rows of a PostgreSQL statement read straight from libpq on the
// session's own connection, one row at a time (single-row mode), for the
// exports that write text: each cell comes as the text cellText() gives for
// the value the Qt driver would have made of it, without building the value.
// Only statements whose every column has a type this reader knows are taken;
// the rest go through the Qt driver as before.
#include "common/result.h"
#include "livedb/livesession.h"
#include "livedb/rowsource.h"

#include <memory>
#include <string>
#include <vector>

namespace livedb {

class PgRowSource : public RowSource {
public:
    ~PgRowSource() override;
    PgRowSource(const PgRowSource &) = delete;
    PgRowSource &operator=(const PgRowSource &) = delete;

    // Prepares sql on the session's PostgreSQL connection and learns its
    // columns. None when this reader does not take the statement: not a
    // PostgreSQL session, a statement that does not prepare (more than one
    // statement, an error the Qt driver reports in its own words), no rows,
    // or a column of a type it does not turn into text itself.
    static std::unique_ptr<PgRowSource> prepare(LiveSession &session, const QString &sql,
                                                const QStringList &captions = {});

    // Runs the statement and waits for its first row; the server's message when it fails.
    [[nodiscard]] Result<void> start();

    QStringList captions() const override { return m_captions; }
    QList<QMetaType> columnTypes() const override { return m_types; }
    Result<bool> next(QVariantList &row) override;
    bool hasCellTexts() const override { return true; }
    Result<bool> nextCellTexts(QList<QByteArrayView> &cells) override;

private:
    PgRowSource() = default;
    [[nodiscard]] Result<bool> fetch();
    void stop();
    void release();

    struct Cell {
        const char *text; // NUL-terminated; null for NULL
        int size;
    };

    void *m_conn = nullptr;   // PGconn*, the session's
    void *m_result = nullptr; // PGresult* of the current row (single-row mode)
    char *m_line = nullptr;   // the current row of the COPY text
    bool m_copy = false;
    QString m_sql;
    std::vector<Cell> m_cells;
    QStringList m_captions;
    QList<QMetaType> m_types;
    std::vector<unsigned> m_oids;
    std::vector<std::string> m_scratch; // converted cells of the current row
    bool m_started = false;
    bool m_pending = false; // the first row, read by start()
    bool m_done = false;
    QString m_password; // masked out of the server's messages
};

} // namespace livedb
