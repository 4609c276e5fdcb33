// Run in a private session bus where this test itself owns the Secret Service name and never
// answers, as a keyring waiting on an unlock prompt that nobody sees. Every call must come back.
#include <gio/gio.h>

#include <chrono>

#include "SettingsFixture.h"
#include "settings/SecretServiceStore.h"

namespace quorvi {
namespace {

using namespace std::chrono_literals;

constexpr const char* kIntrospection = R"(
<node>
  <interface name='org.freedesktop.Secret.Service'>
    <method name='OpenSession'>
      <arg type='s' direction='in'/><arg type='v' direction='in'/>
      <arg type='v' direction='out'/><arg type='o' direction='out'/>
    </method>
    <property name='Collections' type='ao' access='read'/>
  </interface>
</node>)";

// Owns org.freedesktop.secrets on its own connection. Its calls are dispatched in the main thread's
// default context, which nothing iterates during the test: no call is ever answered.
class SilentSecretService {
public:
    SilentSecretService() {
        GError* error = nullptr;
        gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
        EXPECT_TRUE(address) << (error ? error->message : "");
        _connection = g_dbus_connection_new_for_address_sync(
            address,
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &error);
        g_free(address);
        EXPECT_TRUE(_connection) << (error ? error->message : "");

        _node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
        static const GDBusInterfaceVTable neverAnswers{
            [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*,
               GDBusMethodInvocation*, gpointer) {},
            nullptr,
            nullptr,
            {}};
        g_dbus_connection_register_object(_connection, "/org/freedesktop/secrets",
                                          _node->interfaces[0], &neverAnswers, nullptr, nullptr,
                                          nullptr);
        GVariant* reply = g_dbus_connection_call_sync(
            _connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "RequestName", g_variant_new("(su)", "org.freedesktop.secrets", 4u), nullptr,
            G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
        EXPECT_TRUE(reply) << (error ? error->message : "");
        if (reply) {
            g_variant_unref(reply);
        }
    }

private:
    GDBusConnection* _connection = nullptr;
    GDBusNodeInfo* _node = nullptr;
};

using SilentSecretServiceTest = test::SettingsFixture;

TEST_F(SilentSecretServiceTest, EveryCallIsBoundedAndTheSettingsStillComeUp) {
    SilentSecretService silent;
    auto keyring = std::make_shared<SecretServiceStore>("com.zandel.quorvi.test.Silent", 1s);
    EXPECT_EQ(keyring->lookup("token").status, CredentialStore::Status::failed);
    EXPECT_FALSE(keyring->store("token", "secret"));

    // The store asks once, then keeps credentials in memory without asking again.
    auto store = open(keyring);
    store->settings()->setToken("vk-token");
    store->saveSettings();
    store->saveSettings();
    EXPECT_EQ(store->settings()->token(), "vk-token");
    EXPECT_EQ(logged.countContaining("kept in memory for this run only"), 1);
}

}  // namespace
}  // namespace quorvi
