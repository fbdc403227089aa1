#pragma once
// `moxe-admin import DIR`: the CSV files of a folder into the database, in one transaction.
//
// Files (each optional, UTF-8, a header line, RFC 4180 quoting), read in this order:
//   operators.csv    user_id, name, org_code
//   surveys.csv      work_date, work_seq, topic, target, age_from, age_to, region, carrier,
//                    lost_phone, handset_released, gift_given, date_basis, start_date,
//                    end_date, progress
//   questions.csv    work_date, work_seq, question_no, question_text
//   answers.csv      work_date, work_seq, question_no, answer_no, answer_text
//   respondents.csv  work_date, work_seq, respondent_id, age
//   responses.csv    work_date, work_seq, respondent_id, question_no, answer_no
// Any other *.csv file in the folder is refused (a misspelt name would otherwise be skipped
// without a word).
#include "store/importer.h"

#include <filesystem>

namespace moxe::store {

struct ImportReport {
    bool ok = false; // committed
    std::vector<ImportIssue> issues;
    std::int64_t issueCount = 0;
    ImportCounts counts;
};

// Imports the folder `dir`. A refused row, file or folder gives a report with ok false and
// nothing written. Throws DbError when the database fails (the transaction is rolled back).
ImportReport importDirectory(Connection& db, const std::filesystem::path& dir,
                             const ImportOptions& options = {});

} // namespace moxe::store
