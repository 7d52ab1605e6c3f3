// The account's glossaries, as the service's glossary list gives them
// (GET /v3/glossaries): each with its id, its name and its dictionaries,
// one a language pair:
//   {"glossaries":[{"glossary_id":"def3...","name":"Technik",
//     "dictionaries":[{"source_lang":"EN","target_lang":"DE","entry_count":2}],
//     "creation_time":"..."}]}
#pragma once

#include <string>
#include <vector>

#include "../platform/types.h"

struct GlossaryDictionary {
    std::string source, target; // the pair's codes as the list gives them
    long entries = 0;           // entry_count
};
struct Glossary {
    std::string id, name;
    std::vector<GlossaryDictionary> dictionaries;
};

// The last list that came, in the service's order; empty before.
extern std::vector<Glossary> mGlossaries;

// Parses a glossary list reply (len bytes of JSON) into list; false when
// it is no list of glossaries (then list is left alone).  An entry
// without id or name is left out, as is a dictionary without its pair.
bool ParseGlossaryList(const char *reply, ULONG len, std::vector<Glossary> &list);

// The base of a language code, as glossaries name their pairs: "EN-GB" is
// "EN", "pt-br" "PT"; up to 15 characters, in capitals.
std::string BaseCode(const char *code);

// Whether the glossary has entries for source to target: a dictionary of
// that pair (base codes, any case) with at least one entry.
bool GlossaryFits(const Glossary &g, const char *source, const char *target);

// The glossary named nameOrId: the one with that id, else the first with
// that name (exactly as written); null when none.
const Glossary *FindGlossary(const char *nameOrId);
