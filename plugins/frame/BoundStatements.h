// Statements and queries of a plug-in on the host's plant database with
// every value bound to a ":name" placeholder, so that no value ever becomes
// part of SQL text.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/data/DataValue.h"

class TQuery;

// One value bound to a ":name" placeholder; a null value binds null.
using TBoundValue = std::pair<const char*, TValue>;

// Opens a query of the plant database with `values` bound; throws
// EDatabaseError when it cannot run or no host is attached.
std::unique_ptr<TQuery> OpenBoundQuery(const std::string& sql, const std::vector<TBoundValue>& values);
// Runs a statement with `values` bound; throws EDatabaseError when it fails
// or no host is attached.
void ExecuteBound(const std::string& sql, const std::vector<TBoundValue>& values);
// ExecuteBound that reports instead of throwing: a failure writes
// `traceWord` + ": " + the reason to the debug output and answers false.
bool TryExecuteBound(const std::string& traceWord, const std::string& sql,
                     const std::vector<TBoundValue>& values);
