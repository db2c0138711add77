/*
 * Checks how the primary network interface, its MAC address and its IPv4 address are found. Two
 * tests feed fixed text to the parsers; the last compares the results with the real machine and
 * therefore accepts one without a network.
 */
#include "sync/http/QBApplicationInfo.h"

#include <QNetworkInterface>

#include <gtest/gtest.h>

namespace {

TEST(QBApplicationInfoTest, PrimaryInterfaceIsTheOneOfTheIPv4DefaultRoute)
{
    const QByteArray table =
        "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n"
        "docker0\t000011AC\t00000000\t0001\t0\t0\t0\t0000FFFF\t0\t0\t0\n"
        "wlan0\t00000000\t0101A8C0\t0002\t0\t0\t600\t00000000\t0\t0\t0\n"
        "eth0\t00000000\t0101A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n"
        "eth1\t00000000\t0101A8C0\t0003\t0\t0\t200\t00000000\t0\t0\t0\n";
    // docker0 has a destination other than 00000000, wlan0 lacks the up bit (flags 0002, not
    // 0003), and eth1 loses with metric 200 against 100.
    EXPECT_EQ(QBApplicationInfo::defaultRouteInterfaceFromRouteTable(table), QStringLiteral("eth0"));
    // Cutting before wlan0 leaves the header and the docker0 row, so no default route remains.
    EXPECT_TRUE(QBApplicationInfo::defaultRouteInterfaceFromRouteTable(table.left(table.indexOf("wlan0"))).isEmpty());
    EXPECT_TRUE(QBApplicationInfo::defaultRouteInterfaceFromRouteTable({}).isEmpty());
    EXPECT_TRUE(QBApplicationInfo::defaultRouteInterfaceFromRouteTable("garbage\n\x01\x02 x y\n").isEmpty());
}

TEST(QBApplicationInfoTest, MACAddressIsSixLowerCasePairsOrNull)
{
    EXPECT_EQ(QBApplicationInfo::MACAddressFromHardwareAddress(QStringLiteral("0A:1B:2C:3D:4E:5F")), QStringLiteral("0a:1b:2c:3d:4e:5f"));
    // Null also answers an all-zero address, five or seven pairs, and a pair that is not
    // hexadecimal.
    for (const char* bad : {"", "00:00:00:00:00:00", "0A:1B:2C:3D:4E", "0A:1B:2C:3D:4E:5F:60", "zz:1b:2c:3d:4e:5f"})
        EXPECT_TRUE(QBApplicationInfo::MACAddressFromHardwareAddress(QString::fromLatin1(bad)).isNull()) << bad;
}

TEST(QBApplicationInfoTest, AddressesComeFromThePrimaryInterfaceOrAreNull)
{
    const QString name = QBApplicationInfo::primaryInterfaceName();
    const QString mac = QBApplicationInfo::MACAddress();
    if (name.isEmpty()) {
        EXPECT_TRUE(mac.isNull());
        EXPECT_TRUE(QBApplicationInfo::IPv4Address().isNull());
        return;
    }
    const QNetworkInterface interface = QNetworkInterface::interfaceFromName(name);
    EXPECT_EQ(mac, QBApplicationInfo::MACAddressFromHardwareAddress(interface.hardwareAddress()));
    const QString ipv4 = QBApplicationInfo::IPv4Address();
    // An interface can be up without an IPv4 address, so null is accepted here.
    if (!ipv4.isNull())
        EXPECT_EQ(QHostAddress(ipv4).protocol(), QAbstractSocket::IPv4Protocol);
}

} // namespace
