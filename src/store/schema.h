#pragma once
// The survey database's schema, the same on both engines, and its version check.
//
//  surveys            one row per survey: key (work_date, work_seq), an internal survey_id,
//                     topic, stored criteria codes, date basis, period, progress state
//  questions/answers  per survey, numbered from 1
//  respondents        per survey, with their age
//  responses          one answer of one respondent to one question
//  operators          who may call the services (user_id, name, org_code) and the argon2id
//                     hash of their password for logging in (none: cannot log in)
//  answer_counts      per survey, question and answer: respondents per age band (10-19 ..
//                     90-99) and in all; kept current in the transaction of every import
//  respondent_counts  per survey: the same counts over its respondents (the total row)
#include "store/db.h"

namespace moxe::store {

// 1: the first release; 2: operators.password_hash.
inline constexpr int kSchemaVersion = 2;

enum class SchemaChange { none, created, upgraded };

// Creates the schema in an empty database (created), or upgrades a database of an earlier
// version in place, in one transaction that keeps every row (upgraded), or changes nothing
// when the schema of this version is there already (none). Throws DbError for a database of
// an unknown version or one that holds other tables of ours half made.
SchemaChange createSchema(Connection& db);

// Throws DbError with a clear reason unless the database holds the schema of kSchemaVersion;
// for an earlier version the reason names `moxe-admin init`, which upgrades it.
void checkSchema(Connection& db);

// Removes one survey and everything that hangs off it (inside the caller's transaction).
void deleteSurvey(Connection& db, std::int64_t surveyId);

} // namespace moxe::store
