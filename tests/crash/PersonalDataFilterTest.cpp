#include <gtest/gtest.h>

#include "platform/linux/PersonalDataFilter.h"

using namespace dovra;

TEST(PersonalDataFilter, ReplacesHomeUserAndHostOnlyWhereTheyStandAlone) {
    PersonalDataFilter filter;
    filter.addPath("/home/al/");
    filter.addWord("al", "<user>");
    filter.addWord("box7", "<host>");
    filter.addWord("x", "<user>");  // too short to tell from ordinary text: ignored
    filter.addPath("/");            // a home of "/" would swallow every path: ignored
    struct Case {
        const char* in;
        const char* out;
    };
    for (const Case& c : {
             Case{"/home/al/.local/state/dovra", "~/.local/state/dovra"},
             Case{"/home/al", "~"},
             Case{"/home/alice/file", "/home/alice/file"},
             Case{"user al on box7.lan", "user <user> on <host>.lan"},
             Case{"/usr/lib/always total", "/usr/lib/always total"},
             Case{"al", "<user>"},
             Case{"x marks /tmp", "x marks /tmp"},
             Case{"", ""},
         })
        EXPECT_EQ(filter.filtered(c.in), QByteArray(c.out)) << c.in;
}

TEST(PersonalDataFilter, FromEnvironmentCoversHomeAndUser) {
    const QByteArray oldHome = qgetenv("HOME");
    const QByteArray oldUser = qgetenv("USER");
    qputenv("HOME", "/srv/people/zed9");
    qputenv("USER", "zed9");
    const PersonalDataFilter filter = PersonalDataFilter::fromEnvironment();
    qputenv("HOME", oldHome);
    qputenv("USER", oldUser);
    EXPECT_EQ(filter.filtered("/srv/people/zed9/a zed9"), QByteArray("~/a <user>"));
}
