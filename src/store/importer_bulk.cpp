// The PostgreSQL side of imports: respondent and response rows loaded with COPY, in chunks of
// one file's rows under a savepoint, with every row still checked and every refusal still
// named by file, line and reason.
#include "store/importer.h"

#include "store/messages.h"

#include <unordered_set>

namespace moxe::store {
namespace {

// Rows per COPY chunk: large enough that a chunk's savepoint, its respondent check and its
// round trips cost next to nothing per row; small enough that the rows kept for a replay stay
// a few MiB, and that a load of 10 million rows stays under the 64 savepoints that PostgreSQL
// tracks without spilling.
constexpr std::size_t kChunk = 262144;
// Bytes of COPY text gathered before they go to the connection.
constexpr std::size_t kCopyPiece = 65536;
constexpr std::int64_t kProgressEvery = 100000;

void appendNumber(std::string& out, std::int64_t v) {
    out += std::to_string(v);
}

// COPY's text format: a backslash starts an escape. Control characters never get here (the
// importer refuses them).
void appendText(std::string& out, std::string_view v) {
    for (char c : v) {
        if (c == '\\')
            out += '\\';
        out += c;
    }
}

// An element of a text[] literal: quoted, with quotes and backslashes escaped.
void appendArrayItem(std::string& out, std::string_view v) {
    out += out.size() > 1 ? ",\"" : "\"";
    for (char c : v) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    out += '"';
}

} // namespace

void Importer::dropBulkForeignKeys(Connection& db) {
    Statement& st =
        db.cached("SELECT c.conrelid::regclass::text, c.conname FROM pg_catalog.pg_constraint c"
                  " WHERE c.contype = 'f' AND c.connamespace = current_schema()::regnamespace"
                  " AND c.conrelid::regclass::text IN ('respondents', 'responses')");
    st.execute();
    std::vector<std::pair<std::string, std::string>> keys;
    while (st.next())
        keys.emplace_back(st.getText(0), st.getText(1));
    if (keys.empty())
        return;
    try {
        Transaction tx(db);
        for (const auto& [table, name] : keys) {
            std::string quoted = "\"";
            for (char c : name)
                quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
            db.exec("ALTER TABLE " + table + " DROP CONSTRAINT IF EXISTS " + quoted + "\"");
        }
        tx.commit();
    } catch (const DbError&) {
        // A role that does not own the tables may not drop them: the import still works, only
        // more slowly (and a refused chunk names its rows as any other).
    }
}

void Importer::bulkAdd(const Where& at, bool response, BulkRow row, std::string_view workDate,
                       std::int64_t workSeq) {
    if (chunkOpen_ && (chunkResponses_ != response || chunkFile_ != at.file))
        flushChunk();
    keyTexts_.try_emplace(row.survey, std::string(workDate) + "-" + std::to_string(workSeq));
    if (!chunkOpen_) {
        settle();
        db_.exec("SAVEPOINT moxe_chunk");
        db_.copyBegin(response ? "COPY responses (survey_id, respondent_id, question_no,"
                                 " answer_no) FROM STDIN"
                               : "COPY respondents (survey_id, respondent_id, age) FROM STDIN");
        chunkOpen_ = true;
        chunkResponses_ = response;
        chunkFile_ = std::string(at.file);
    }
    appendNumber(copyText_, row.survey);
    copyText_ += '\t';
    appendText(copyText_, row.respondentId);
    copyText_ += '\t';
    appendNumber(copyText_, row.a);
    if (response) {
        copyText_ += '\t';
        appendNumber(copyText_, row.b);
    }
    copyText_ += '\n';
    if (copyText_.size() >= kCopyPiece) {
        db_.copyWrite(copyText_);
        copyText_.clear();
    }
    chunk_.push_back(std::move(row));
    if (chunk_.size() >= kChunk)
        flushChunk();
}

void Importer::flushChunk() {
    if (!chunkOpen_)
        return;
    chunkOpen_ = false;
    bool refused = false;
    try {
        db_.copyWrite(copyText_);
        copyText_.clear();
        db_.copyEnd();
    } catch (const DbError&) {
        // A duplicate key (or, in a database that still declares them, a missing reference):
        // the replay below names the rows.
        copyText_.clear();
        refused = true;
    }
    if (refused) {
        db_.exec("ROLLBACK TO SAVEPOINT moxe_chunk");
        replayChunk();
    } else {
        if (chunkResponses_)
            reportOrphans();
        for (const BulkRow& r : chunk_)
            touched_.insert(r.survey);
        (chunkResponses_ ? counts_.responses : counts_.respondents) +=
            static_cast<std::int64_t>(chunk_.size());
        rowsSinceProgress_ += static_cast<std::int64_t>(chunk_.size());
    }
    db_.exec("RELEASE SAVEPOINT moxe_chunk");
    chunk_.clear();
    if (rowsSinceProgress_ >= kProgressEvery) {
        rowsSinceProgress_ = 0;
        if (options_.progress)
            options_.progress(counts_);
    }
}

void Importer::reportOrphans() {
    // The distinct respondents of the chunk, per survey (rows usually come in runs of one
    // respondent, so comparing with the previous row removes most repeats).
    std::unordered_map<std::int64_t, std::string> lists;
    const BulkRow* prev = nullptr;
    for (const BulkRow& r : chunk_) {
        if (prev && prev->survey == r.survey && prev->respondentId == r.respondentId)
            continue;
        prev = &r;
        std::string& list = lists.try_emplace(r.survey, "{").first->second;
        appendArrayItem(list, r.respondentId);
    }
    Statement& st = db_.cached(
        "SELECT u.r FROM unnest($1::text[]) AS u(r) WHERE NOT EXISTS (SELECT 1 FROM respondents p"
        " WHERE p.survey_id = $2 AND p.respondent_id = u.r)");
    std::unordered_map<std::int64_t, std::unordered_set<std::string>> missing;
    for (auto& [survey, list] : lists) {
        list += '}';
        st.run(list, survey);
        while (st.next())
            missing[survey].insert(std::string(st.getText(0)));
    }
    if (missing.empty())
        return;
    // Those rows went in without their respondent; the import is refused, so they never stay.
    std::vector<BulkRow> kept;
    for (BulkRow& r : chunk_) {
        auto m = missing.find(r.survey);
        if (m == missing.end() || !m->second.contains(r.respondentId)) {
            kept.push_back(std::move(r));
            continue;
        }
        if (!respondentSilenced(r.survey, r.respondentId))
            reject({chunkFile_, r.line}, msg::noRespondent(keyTexts_[r.survey], r.respondentId));
    }
    chunk_.swap(kept);
}

void Importer::replayChunk() {
    const std::string file = chunkFile_;
    for (const BulkRow& r : chunk_) {
        const Where at{file, r.line};
        const std::string& key = keyTexts_[r.survey];
        if (chunkResponses_)
            queueResponse(at, r.survey, key, r.respondentId, r.a, r.b);
        else
            queueRespondent(at, r.survey, key, r.respondentId, r.a);
    }
    settle(); // counts the rows that went in and names those that did not
}

} // namespace moxe::store
