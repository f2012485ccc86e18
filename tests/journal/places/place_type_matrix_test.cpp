/*
 * Checks CombineTravelTypes against two full 8 by 8 tables, one for each value of resolve, with
 * the types written as letters that fromLetter turns into enum values.
 */
#include "journal/places/place_matching.h"

#include <gtest/gtest.h>

using namespace resbok;

namespace {

t_type fromLetter(char c)
{
    switch (c) {
    case 'B': return t_buisness;
    case 'P': return t_private;
    case 'I': return t_ignore;
    case 'Q': return t_ask;
    case 'A': return t_auto;
    case 'H': return t_home;
    case 'W': return t_work;
    case 'T': return t_tax;
    }
    // A mistyped letter in a table fails the test here, even where the t_ask returned below would
    // happen to match.
    ADD_FAILURE() << c;
    return t_ask;
}

void expectMatrix(const char* const rows[8], bool resolve)
{
    const char order[] = "BPIQAHWT";
    for (int s = 0; s < 8; ++s)
        for (int e = 0; e < 8; ++e)
            EXPECT_EQ(CombineTravelTypes(fromLetter(order[s]), fromLetter(order[e]), resolve), fromLetter(rows[s][e]))
                << "start " << order[s] << " end " << order[e] << " resolve " << resolve;
}

} // namespace

TEST(PlaceTypeMatrix, WithoutAndWithResolve)
{
    // Rows are start types, columns end types, both in the order B P I Q A H W T.
    const char* const plain[8] = {
        "BBBBBBBB", "BPPQPPPP", "BPIQIIII", "BQQQQQBQ",
        "BPIQIIII", "BPIQIPTI", "BPIBITBI", "BPIQIIIT",
    };
    const char* const resolved[8] = {
        "BBBBBBBB", "BPPQPPPP", "BPIQIPBI", "BQQQQQBQ",
        "BPIQIPBI", "BPPQPPTP", "BPBBBTBB", "BPIQIPBT",
    };
    expectMatrix(plain, false);
    expectMatrix(resolved, true);
}
