#include "Agents/ClaudeCLIVersion.h"

#include "RealClaudeCLI.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vesk;

TEST(RealClaudeCLI, VersionIsAccepted)
{
    const QString cli = realClaudeCLI();
    ASSERT_FALSE(cli.isEmpty()) << "node_modules/.bin/claude is missing; run scripts/setup";
    // The CLI writes into its home folder.
    QTemporaryDir home;
    qputenv("HOME", QFile::encodeName(home.path()));
    const std::optional<QString> output = ClaudeCLIVersion::read(cli, 60);
    ASSERT_TRUE(output.has_value());
    const auto version = ClaudeCLIVersion::parse(*output);
    ASSERT_TRUE(version.has_value()) << output->toStdString();
    EXPECT_EQ(ClaudeCLIVersion::format(*version), QStringLiteral("2.1.347"));
    EXPECT_TRUE(ClaudeCLIVersion::isSupported(*version));
}
