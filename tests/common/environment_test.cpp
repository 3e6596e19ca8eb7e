// Environment lookup: the requested name upper-cased and cut, the first entry that begins
// with it and "=", case-sensitively.
#include "common/environment.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

extern char** environ;

namespace {

// Puts the entries in place of the process environment for the lookups of one test.
class EnvironmentTest : public testing::Test {
protected:
    void SetUp() override { m_saved = environ; }
    void TearDown() override { environ = m_saved; }

    void use(std::vector<std::string> entries)
    {
        m_storage = std::move(entries);
        m_pointers.clear();
        for (std::string& entry : m_storage)
            m_pointers.push_back(entry.data());
        m_pointers.push_back(nullptr);
        environ = m_pointers.data();
    }

    static std::string lookup(const std::string& name)
    {
        String value = environment_value(StringView(name.data(), static_cast<uint16_t>(name.size())));
        return std::string(value.data(), value.length());
    }

    char** m_saved = nullptr;
    std::vector<std::string> m_storage;
    std::vector<char*> m_pointers;
};

TEST_F(EnvironmentTest, LookupRules)
{
    std::string name31(31, 'A');
    use({"task=lower", "TASKS=longer", "TASK", "TASK=Profit", "TASK=second", "NO=", "No=7", "RES=C:\\Ans", "A_B1=mixed",
        name31 + "=cut", "\xe9X=high", "MARK=  5 "});
    EXPECT_EQ(lookup("task"), "Profit");  // upper-cased; the first exact key wins
    EXPECT_EQ(lookup("TaSk"), "Profit");
    EXPECT_EQ(lookup("No"), "");          // NO= is set and empty; "No=7" is never found
    EXPECT_EQ(lookup("res"), "C:\\Ans");  // the value keeps its case
    EXPECT_EQ(lookup("a_b1"), "mixed");
    EXPECT_EQ(lookup("mark"), "  5 ");
    EXPECT_EQ(lookup(std::string(40, 'a')), "cut");  // cut to 31 characters
    EXPECT_EQ(lookup("\xe9x"), "high");              // only a to z change
    EXPECT_EQ(lookup("\xc9x"), "");
    EXPECT_EQ(lookup("missing"), "");
    EXPECT_EQ(lookup("tas"), "");
}

TEST_F(EnvironmentTest, ValueIsCutAt255)
{
    std::string value(300, 'v');
    value[254] = 'E';
    use({"MARK=" + value});
    EXPECT_EQ(lookup("mark"), value.substr(0, 255));
}

TEST_F(EnvironmentTest, EmptyEnvironment)
{
    use({});
    EXPECT_EQ(lookup("task"), "");
}

}  // namespace
