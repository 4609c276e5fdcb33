// Run in a private session bus where this test itself owns the Secret Service name: once as a
// service that never answers, once as one that answers and shows an unlock prompt. A silent service
// must cost the start no more than the short bound; a prompt a person is answering keeps the long
// one, and only while it is open. Every call must come back.
#include <gio/gio.h>

#include <atomic>
#include <chrono>
#include <future>
#include <iostream>
#include <thread>

#include "SettingsFixture.h"
#include "settings/SecretServiceStore.h"

namespace quorvi {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The bus name and the service path are the well-known ones a client looks for. The session, item
// and prompt paths are this test's own choice, and a client learns them from the replies.
constexpr const char* kServiceName = "org.freedesktop.secrets";
constexpr const char* kServicePath = "/org/freedesktop/secrets";
constexpr const char* kSessionPath = "/org/freedesktop/secrets/session/s1";
constexpr const char* kItemPath = "/org/freedesktop/secrets/collection/login/i1";
constexpr const char* kPromptPath = "/org/freedesktop/secrets/prompt/p1";

// The order matters: registration picks interfaces[0] for the service and interfaces[1] for the
// prompt. The argument types must match what answer() unpacks and returns.
constexpr const char* kIntrospection = R"(
<node>
  <interface name='org.freedesktop.Secret.Service'>
    <method name='OpenSession'>
      <arg type='s' direction='in'/><arg type='v' direction='in'/>
      <arg type='v' direction='out'/><arg type='o' direction='out'/>
    </method>
    <method name='SearchItems'>
      <arg type='a{ss}' direction='in'/>
      <arg type='ao' direction='out'/><arg type='ao' direction='out'/>
    </method>
    <method name='Unlock'>
      <arg type='ao' direction='in'/>
      <arg type='ao' direction='out'/><arg type='o' direction='out'/>
    </method>
    <method name='GetSecrets'>
      <arg type='ao' direction='in'/><arg type='o' direction='in'/>
      <arg type='a{o(oayays)}' direction='out'/>
    </method>
    <property name='Collections' type='ao' access='read'/>
  </interface>
  <interface name='org.freedesktop.Secret.Prompt'>
    <method name='Prompt'><arg type='s' direction='in'/></method>
    <method name='Dismiss'/>
    <signal name='Completed'><arg type='b'/><arg type='v'/></signal>
  </interface>
</node>)";

// A connection of its own to the test's session bus that owns the Secret Service name.
GDBusConnection* connectAndOwnTheName() {
    // This only connects. The constructors request the name through ownTheName once their objects
    // are registered.
    GError* error = nullptr;
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    EXPECT_TRUE(address) << (error ? error->message : "");
    // A private connection, not the process-wide one from g_bus_get_sync, so closing it affects
    // only the fake service and releases its name.
    GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
        address,
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    g_free(address);
    EXPECT_TRUE(connection) << (error ? error->message : "");
    return connection;
}

// Returns void because ASSERT macros leave the function with a plain return. The synchronous call
// settles ownership before it returns, with no main loop needed.
void ownTheName(GDBusConnection* connection) {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(
        connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "RequestName", g_variant_new("(su)", kServiceName, 4u /* do not queue */),
        G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
    ASSERT_TRUE(reply) << (error ? error->message : "");
    guint32 result = 0;
    g_variant_get(reply, "(u)", &result);
    g_variant_unref(reply);
    // 1 means this connection is now the primary owner. Since the request refuses to queue, an
    // existing owner shows up as another result at once.
    ASSERT_EQ(result, 1u) << "the name is already owned";
}

// Owns the name and never answers: its calls are dispatched in the main thread's default context,
// which nothing iterates during the test.
class SilentSecretService {
public:
    // Registering ties method calls to the thread-default context of the calling thread, here the
    // main one. A client's call therefore reaches an existing service and object but gets no
    // reply, which is different from the name having no owner.
    SilentSecretService() {
        _connection = connectAndOwnTheName();
        _node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
        // The method handler is empty, so no reply would go out even if a call were dispatched.
        static const GDBusInterfaceVTable neverAnswers{
            [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*,
               GDBusMethodInvocation*, gpointer) {},
            nullptr,
            nullptr,
            {}};
        g_dbus_connection_register_object(_connection, kServicePath, _node->interfaces[0],
                                          &neverAnswers, nullptr, nullptr, nullptr);
        // Requested after the object is registered, so nobody can find the name without the object
        // behind it.
        ownTheName(_connection);
    }
    ~SilentSecretService() {
        // Gives the name back for the next test.
        g_dbus_connection_close_sync(_connection, nullptr, nullptr);
        // The close above already dropped the name; this releases only the reference.
        g_object_unref(_connection);
        g_dbus_node_info_unref(_node);
    }

private:
    GDBusConnection* _connection = nullptr;
    GDBusNodeInfo* _node = nullptr;
};

// Answers on a thread of its own. Its one item is locked: reading it takes an unlock prompt, which
// is answered after `answerAfter`, or never when that is negative. Speaks the plain session only,
// as a service may. Once unlocked, it answers nothing more when told to fall silent then.
class PromptingSecretService {
public:
    // The thread starts in the body, after every member has been initialised, because run() uses
    // them at once.
    PromptingSecretService(std::string secret, std::chrono::milliseconds answerAfter,
                           bool silentOnceUnlocked = false)
        : _secret(std::move(secret)),
          _answerAfter(answerAfter),
          _silentOnceUnlocked(silentOnceUnlocked) {
        std::promise<void> ready;
        _thread = std::thread([this, &ready] { run(ready); });
        // Waiting keeps the promise alive while the thread refers to it, and guarantees that _loop
        // is set and the name owned before a test makes its first call.
        ready.get_future().wait();
    }
    ~PromptingSecretService() {
        // The loop's thread uses this object, so it must be joined before the members go away.
        g_main_loop_quit(_loop);
        _thread.join();
    }

    bool prompted() const { return _prompted; }
    bool dismissed() const { return _dismissed; }

private:
    void run(std::promise<void>& ready) {
        GMainContext* context = g_main_context_new();
        // Pushed before the objects are registered, since GDBus dispatches their calls in the
        // context that is the thread's default at that moment. Without it they would land in the
        // main context, which nothing iterates.
        g_main_context_push_thread_default(context);
        _loop = g_main_loop_new(context, FALSE);
        _connection = connectAndOwnTheName();
        GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
        // Method calls are passed on to the object given as user data. The property getter covers
        // Collections, the one readable property, with an empty list of paths.
        static const GDBusInterfaceVTable answers{
            [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
               GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self) {
                static_cast<PromptingSecretService*>(self)->answer(method, parameters, invocation);
            },
            [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GError**,
               gpointer) -> GVariant* { return g_variant_new_objv(nullptr, 0); },
            nullptr,
            {}};
        g_dbus_connection_register_object(_connection, kServicePath, node->interfaces[0], &answers,
                                          this, nullptr, nullptr);
        g_dbus_connection_register_object(_connection, kPromptPath, node->interfaces[1], &answers,
                                          this, nullptr, nullptr);
        ownTheName(_connection);
        // Set last, when the objects are registered and the name is owned. Calls that arrive
        // before the loop runs wait in the context.
        ready.set_value();

        // Blocks until the destructor quits the loop; the teardown below then runs on this same
        // thread.
        g_main_loop_run(_loop);

        g_dbus_connection_close_sync(_connection, nullptr, nullptr);
        g_object_unref(_connection);
        g_dbus_node_info_unref(node);
        g_main_loop_unref(_loop);
        g_main_context_pop_thread_default(context);
        g_main_context_unref(context);
    }

    // Runs on the service's own thread. A client's usual path is OpenSession, SearchItems, Unlock,
    // Prompt, the Completed signal and then GetSecrets.
    void answer(std::string_view method, GVariant* parameters, GDBusMethodInvocation* invocation) {
        const gchar* item[] = {kItemPath};
        // Gives a list with the one item or an empty list, so the replies can say where the item
        // belongs.
        auto paths = [&](bool any) { return g_variant_new_objv(item, any ? 1 : 0); };
        // Checked before any method is looked at, so after the unlock every call goes unanswered,
        // whichever it is.
        if (_silentOnceUnlocked && _unlocked) {
            return;
        }
        if (method == "OpenSession") {
            const gchar* algorithm = nullptr;
            g_variant_get(parameters, "(&sv)", &algorithm, nullptr);
            // Refusing with NotSupported tells a client that offered encryption to try again with
            // the plain algorithm.
            if (std::string_view(algorithm) != "plain") {
                g_dbus_method_invocation_return_dbus_error(
                    invocation, "org.freedesktop.DBus.Error.NotSupported", "plain only");
                return;
            }
            g_dbus_method_invocation_return_value(
                invocation, g_variant_new("(vo)", g_variant_new_string(""), kSessionPath));
        } else if (method == "SearchItems") {
            // The reply lists unlocked items first and locked ones second; the item is in exactly
            // one of the two lists.
            g_dbus_method_invocation_return_value(
                invocation, g_variant_new("(@ao@ao)", paths(_unlocked), paths(!_unlocked)));
        } else if (method == "Unlock") {
            // Nothing is unlocked at once: the empty list with a prompt path makes the client call
            // Prompt and wait for Completed.
            g_dbus_method_invocation_return_value(
                invocation, g_variant_new("(@aoo)", paths(false), kPromptPath));
        } else if (method == "GetSecrets") {
            GVariantBuilder secrets;
            g_variant_builder_init(&secrets, G_VARIANT_TYPE("a{o(oayays)}"));
            // While the item is locked the reply is an empty dictionary rather than an error.
            if (_unlocked) {
                // The secret travels as a byte array with its explicit size, not as a terminated
                // string. A plain session has no cipher parameters, so that field stays empty.
                GVariant* value = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, _secret.data(),
                                                            _secret.size(), 1);
                GVariant* noParameters = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, "", 0, 1);
                g_variant_builder_add(&secrets, "{o(o@ay@ays)}", kItemPath, kSessionPath,
                                      noParameters, value, "text/plain");
            }
            g_dbus_method_invocation_return_value(invocation,
                                                  g_variant_new("(a{o(oayays)})", &secrets));
        } else if (method == "Prompt") {
            // Set before the reply is sent, so a client that has its reply can rely on the flag.
            _prompted = true;
            g_dbus_method_invocation_return_value(invocation, nullptr);
            // With a negative delay no timer is made, and the prompt stays open until the client
            // dismisses it.
            if (_answerAfter >= 0ms) {
                // A source of its own is needed because g_timeout_add would attach to the main
                // context, which nothing iterates here. It fires once, as the callback returns
                // G_SOURCE_REMOVE.
                GSource* later = g_timeout_source_new(static_cast<guint>(_answerAfter.count()));
                g_source_set_callback(
                    later,
                    [](gpointer self) {
                        static_cast<PromptingSecretService*>(self)->complete(false);
                        return G_SOURCE_REMOVE;
                    },
                    this, nullptr);
                g_source_attach(later, g_main_context_get_thread_default());
                // The context holds its own reference after the attach, so the timer outlives this
                // one.
                g_source_unref(later);
            }
        } else if (method == "Dismiss") {
            _dismissed = true;
            g_dbus_method_invocation_return_value(invocation, nullptr);
            // A dismissed prompt also ends with Completed, so a client waiting for the signal is
            // released.
            complete(true);
        } else {
            g_dbus_method_invocation_return_dbus_error(
                invocation, "org.freedesktop.DBus.Error.UnknownMethod", "not in this fake");
        }
    }

    // The person typed the password, or the prompt went away.
    void complete(bool dismissed) {
        // Updated before the signal goes out, so a client that reacts to it at once finds the new
        // state. complete(false) unlocks the item and sends (false, [item]); complete(true) leaves
        // it locked and sends (true, []).
        _unlocked = !dismissed;
        const gchar* item[] = {kItemPath};
        g_dbus_connection_emit_signal(
            _connection, nullptr, kPromptPath, "org.freedesktop.Secret.Prompt", "Completed",
            g_variant_new("(bv)", dismissed, g_variant_new_objv(item, dismissed ? 0 : 1)), nullptr);
    }

    std::string _secret;
    std::chrono::milliseconds _answerAfter;
    bool _silentOnceUnlocked;
    std::thread _thread;
    GMainLoop* _loop = nullptr;
    GDBusConnection* _connection = nullptr;
    // Atomic because the service's thread writes these flags; tests read the two below through
    // prompted() and dismissed().
    std::atomic<bool> _unlocked{false};
    std::atomic<bool> _prompted{false};
    std::atomic<bool> _dismissed{false};
};

using SecretServiceBounds = test::SettingsFixture;

TEST_F(SecretServiceBounds, EveryCallToASilentServiceIsBoundedAndTheSettingsStillComeUp) {
    SilentSecretService silent;
    auto keyring = std::make_shared<SecretServiceStore>("com.zandel.quorvi.test.Silent", 1s);
    // Silence has to count as failed, not notFound: the service never said that the item does not
    // exist.
    EXPECT_EQ(keyring->lookup("token").status, CredentialStore::Status::failed);
    EXPECT_FALSE(keyring->store("token", "secret"));

    // The store asks once, then keeps credentials in memory without asking again.
    auto store = open(keyring);
    store->settings()->setToken("vk-token");
    store->saveSettings();
    // The second save must not bring a second warning, which the count of one below checks.
    store->saveSettings();
    EXPECT_EQ(store->settings()->token(), "vk-token");
    EXPECT_EQ(logged.countContaining("kept in memory for this run only"), 1);
}

TEST_F(SecretServiceBounds, ASilentServiceHoldsTheStartOnlyForTheShortBound) {
    SilentSecretService silent;
    // Started after the fake service is up, so only building the keyring store and opening the
    // settings is measured.
    const auto start = Clock::now();
    // As the app makes it: the short bound, and the long one for prompts.
    auto store = open(std::make_shared<SecretServiceStore>("com.zandel.quorvi.test.SilentStart",
                                                           Settings::kKeyringAnswerTimeout));
    const auto took = std::chrono::duration<double>(Clock::now() - start).count();
    std::cout << "start time with a silent Secret Service: " << took << " s\n";

    // Generous against a noisy machine: the long bound alone is a minute.
    EXPECT_LT(took, Settings::kKeyringAnswerTimeout.count() + 7.0);
    EXPECT_EQ(store->settings()->volume(), 1.0f);
    // One such line, not one for each credential the start looks up.
    EXPECT_EQ(logged.countContaining("The Secret Service did not answer within 3 s"), 1)
        << logged.joined();
    EXPECT_EQ(logged.countContaining("kept in memory for this run only"), 1);
}

TEST_F(SecretServiceBounds, AnUnlockPromptAPersonAnswersOutlastsTheShortBound) {
    // 2500 ms lies between the 1 s and 30 s bounds given below: were the prompt held to the short
    // bound, the lookup would fail before the answer came.
    PromptingSecretService service("vk-token-behind-a-prompt", 2500ms);
    SecretServiceStore keyring("com.zandel.quorvi.test.Prompt", 1s, 30s);

    CredentialStore::Lookup found = keyring.lookup("token");
    EXPECT_TRUE(service.prompted());
    EXPECT_EQ(found.status, CredentialStore::Status::found);
    EXPECT_EQ(found.secret, "vk-token-behind-a-prompt");
    EXPECT_EQ(logged.countContaining("unlock prompt: waiting up to 30 s"), 1) << logged.joined();
}

TEST_F(SecretServiceBounds, AnUnlockPromptNobodyAnswersIsDismissedAtTheLongBound) {
    PromptingSecretService service("never-read", -1ms);
    // Both bounds are kept small so that the test can wait out the long one in full.
    SecretServiceStore keyring("com.zandel.quorvi.test.PromptUnanswered", 500ms, 2s);

    const auto start = Clock::now();
    EXPECT_EQ(keyring.lookup("token").status, CredentialStore::Status::failed);
    // The lower limit shows that the prompt got its whole 2 s and was not cut off at 500 ms.
    EXPECT_GE(Clock::now() - start, 2s);
    EXPECT_EQ(logged.countContaining("unlock prompt was not answered within 2 s"), 1)
        << logged.joined();
    // Cancelling takes the prompt off the screen.
    for (auto until = Clock::now() + 5s; !service.dismissed() && Clock::now() < until;) {
        // The dismissal is handled on the service's thread and may arrive after the lookup has
        // returned, so the test polls for up to 5 s instead of checking once.
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(service.dismissed());
}

// Once the prompt is answered nobody is being asked anything: a service that then falls silent
// holds the call for the short bound again, not for what is left of the long one.
TEST_F(SecretServiceBounds, AfterTheUnlockPromptASilentServiceHasTheShortBoundAgain) {
    // The prompt is answered after 500 ms, then silence follows for the 1 s bound, so the lookup
    // should fail after roughly 1.5 s.
    PromptingSecretService service("never-read", 500ms, /*silentOnceUnlocked=*/true);
    SecretServiceStore keyring("com.zandel.quorvi.test.SilentAfterPrompt", 1s, 30s);

    const auto start = Clock::now();
    EXPECT_EQ(keyring.lookup("token").status, CredentialStore::Status::failed);
    // Leaves room for a slow machine, yet stays well below the 30 s that would pass if the long
    // bound were still in force.
    EXPECT_LT(Clock::now() - start, 10s);
    EXPECT_TRUE(service.prompted());
    EXPECT_EQ(logged.countContaining("unlock prompt: waiting up to 30 s"), 1) << logged.joined();
    // This line names the short bound, so it was that one and not the prompt's that ended the
    // call.
    EXPECT_EQ(logged.countContaining("The Secret Service did not answer within 1 s"), 1)
        << logged.joined();
}

}  // namespace
}  // namespace quorvi
