// A minimal X11 session manager for whole-program tests. It speaks XSMP on a
// local socket only and is driven line by line through its standard input:
//
//   prints   SESSION_MANAGER=<network ids>   once it listens
//   prints   registered                      when a client has registered
//   reads    save     sends every registered client the save of a session
//                     end (global, shutdown, no interaction, not fast), then
//                     prints "saved" once all of them answered (or "save
//                     failed" when one of them said it could not save)
//   reads    cancel   tells every client the shutdown is cancelled, prints
//                     "cancelled"
//
// It ends when its standard input closes.

#include <X11/ICE/ICElib.h>
#include <X11/SM/SMlib.h>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// One per session connection: made in new_client, handed to each callback as its data pointer, and
// deleted in forget.
struct Client
{
    SmsConn connection = nullptr;
    bool registered = false;
    // True from the save request until the client reports done, the shutdown is cancelled or the
    // client is forgotten.
    bool saving = false;
};

struct Manager
{
    // Accepted connections, including those which have not yet become a session client and so have
    // no entry in the list below.
    std::vector<IceConn> connections;
    std::vector<Client *> clients;
    // Set by the first client that reports failure and kept until the next save command.
    bool save_failed = false;
};

Manager manager;

// Flushed line by line, because stdout is fully buffered when it is a pipe and the reading test
// would wait for the line.
void say(const char *line)
{
    std::fputs(line, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// The default handlers of both libraries end the process on a connection's
// error: here a client that goes away ends only its own connection.
void on_ice_io_error(IceConn) {}
void on_ice_error(IceConn, Bool, int, unsigned long, int, int, IcePointer) {}
void on_sms_error(SmsConn, Bool, int, unsigned long, int, int, SmPointer) {}

// No authentication: only clients on this machine's local socket are let in.
Bool local_only(char *host)
{
    // The lengths 6 and 5 cover the prefix with its slash, so "local/host" passes and "tcp/host"
    // does not. A null host is refused.
    return host != nullptr && (std::strncmp(host, "local/", 6) == 0 || std::strncmp(host, "unix/", 5) == 0);
}

// Called after each event that can end a save. It prints only when no client is pending, so two
// saving clients give one line, after the second answer.
void answer_save_if_complete()
{
    const bool pending =
        std::any_of(manager.clients.begin(), manager.clients.end(), [](const Client *c) { return c->saving; });
    if (!pending) {
        say(manager.save_failed ? "save failed" : "saved");
    }
}

Status register_client(SmsConn connection, SmPointer data, char *previous_id)
{
    auto *client = static_cast<Client *>(data);
    // The callback owns this string. A client that names a previous id still gets a newly
    // generated one.
    std::free(previous_id);
    char *id = SmsGenerateClientID(connection);
    // Without an id no reply is sent and the status is 0, so the client stays unregistered and
    // gets no save or cancel.
    const Status replied = id != nullptr && SmsRegisterClientReply(connection, id);
    std::free(id);
    if (replied) {
        client->registered = true;
        say("registered");
    }
    return replied;
}

void interact_request(SmsConn connection, SmPointer, int)
{
    // Granted at once, without queueing the clients one after another.
    SmsInteract(connection);
}

void interact_done(SmsConn, SmPointer, Bool) {}

// A save asked for by a client is ignored; saves start only from the "save" command.
void save_yourself_request(SmsConn, SmPointer, int, Bool, int, Bool, Bool) {}

void save_yourself_phase2_request(SmsConn connection, SmPointer)
{
    // Phase 2 is granted at once, without waiting for the other clients. The client counts as
    // saving until it reports done.
    SmsSaveYourselfPhase2(connection);
}

void save_yourself_done(SmsConn, SmPointer data, Bool success)
{
    auto *client = static_cast<Client *>(data);
    // An answer that arrives after a cancel, or without a save, must not print a second result.
    if (!client->saving) {
        return;
    }
    client->saving = false;
    // One failure decides the result: success, failure, success still ends in "save failed".
    manager.save_failed = manager.save_failed || !success;
    answer_save_if_complete();
}

void forget(Client *client)
{
    manager.clients.erase(std::remove(manager.clients.begin(), manager.clients.end(), client), manager.clients.end());
    // Read before the delete. The client is already off the list, so the check below no longer
    // waits for it; leaving in the middle of a save counts as an answer, not as a failure.
    const bool was_saving = client->saving;
    delete client;
    if (was_saving) {
        answer_save_if_complete();
    }
}

void close_connection(SmsConn connection, SmPointer data, int count, char **reasons)
{
    SmFreeReasons(count, reasons);
    // Fetched first, because SmsCleanUp frees the session connection it is read from.
    IceConn ice = SmsGetIceConnection(connection);
    SmsCleanUp(connection);
    forget(static_cast<Client *>(data));
    // Without shutdown negotiation the close does not wait for the client's agreement. The main
    // loop then learns of it from the status of IceProcessMessages and removes the connection from
    // its list.
    IceSetShutdownNegotiation(ice, False);
    IceCloseConnection(ice);
}

void set_properties(SmsConn, SmPointer, int count, SmProp **properties)
{
    // The callback owns the array and each property in it; nothing is stored, which is why
    // get_properties answers with none.
    for (int i = 0; i < count; ++i) {
        SmFreeProperty(properties[i]);
    }
    std::free(properties);
}

void delete_properties(SmsConn, SmPointer, int count, char **names)
{
    for (int i = 0; i < count; ++i) {
        std::free(names[i]);
    }
    std::free(names);
}

void get_properties(SmsConn connection, SmPointer)
{
    SmsReturnProperties(connection, 0, nullptr);
}

// Called by libSM when a client opens a session on an accepted connection. Each bit in the mask
// needs its callback filled in below, also where the handler does nothing. The client is listed at
// once but gets no commands until register_client has marked it.
Status new_client(SmsConn connection, SmPointer, unsigned long *mask, SmsCallbacks *callbacks, char **)
{
    auto *client = new Client;
    client->connection = connection;
    manager.clients.push_back(client);
    *mask = SmsRegisterClientProcMask | SmsInteractRequestProcMask | SmsInteractDoneProcMask |
            SmsSaveYourselfRequestProcMask | SmsSaveYourselfP2RequestProcMask | SmsSaveYourselfDoneProcMask |
            SmsCloseConnectionProcMask | SmsSetPropertiesProcMask | SmsDeletePropertiesProcMask |
            SmsGetPropertiesProcMask;
    callbacks->register_client = {register_client, client};
    callbacks->interact_request = {interact_request, client};
    callbacks->interact_done = {interact_done, client};
    callbacks->save_yourself_request = {save_yourself_request, client};
    callbacks->save_yourself_phase2_request = {save_yourself_phase2_request, client};
    callbacks->save_yourself_done = {save_yourself_done, client};
    callbacks->close_connection = {close_connection, client};
    callbacks->set_properties = {set_properties, client};
    callbacks->delete_properties = {delete_properties, client};
    callbacks->get_properties = {get_properties, client};
    return 1;
}

// A connection whose client vanished without closing: its client, if it had
// got so far, is forgotten with it.
void drop(IceConn connection)
{
    // Iterates over a copy, since forget erases from the original list.
    for (Client *client : std::vector<Client *>(manager.clients)) {
        if (SmsGetIceConnection(client->connection) == connection) {
            SmsCleanUp(client->connection);
            forget(client);
        }
    }
    IceSetShutdownNegotiation(connection, False);
    IceCloseConnection(connection);
}

void command(const std::string &line)
{
    if (line == "save") {
        // Cleared first, so that a failure in an earlier save does not colour this one.
        manager.save_failed = false;
        for (Client *client : manager.clients) {
            if (client->registered) {
                client->saving = true;
                SmsSaveYourself(client->connection, SmSaveGlobal, True, SmInteractStyleNone, False);
            }
        }
        // With no registered client nothing is pending, and "saved" is printed right away.
        answer_save_if_complete();
    } else if (line == "cancel") {
        for (Client *client : manager.clients) {
            if (client->registered) {
                // Clearing the flag ends the save without a "saved" line; a late answer is then
                // dropped in save_yourself_done.
                client->saving = false;
                SmsShutdownCancelled(client->connection);
            }
        }
        say("cancelled");
    } else {
        // Goes to stderr, so that stdout carries only the lines the test waits for.
        std::fprintf(stderr, "session_manager: unknown command \"%s\"\n", line.c_str());
    }
}

} // namespace

int main()
{
    // Writing to a client that has vanished then returns an error instead of ending the process.
    std::signal(SIGPIPE, SIG_IGN);
    IceSetIOErrorHandler(on_ice_io_error);
    IceSetErrorHandler(on_ice_error);
    SmsSetErrorHandler(on_sms_error);

    char error[256] = {};
    if (!SmsInitialize("Tarvelin tests", "1", new_client, nullptr, local_only, sizeof error, error)) {
        std::fprintf(stderr, "session_manager: %s\n", error);
        return 1;
    }
    int count = 0;
    IceListenObj *listeners = nullptr;
    if (!IceListenForConnections(&count, &listeners, sizeof error, error)) {
        std::fprintf(stderr, "session_manager: %s\n", error);
        return 1;
    }
    // Every transport listens; the clients are told of the local ones only,
    // and the others let nobody in.
    std::vector<IceListenObj> local;
    for (int i = 0; i < count; ++i) {
        IceSetHostBasedAuthProc(listeners[i], local_only);
        char *id = IceGetListenConnectionString(listeners[i]);
        if (id != nullptr && (std::strncmp(id, "local/", 6) == 0 || std::strncmp(id, "unix/", 5) == 0)) {
            // Borrowed pointers: the objects belong to the listeners array, which is freed as a
            // whole at the end.
            local.push_back(listeners[i]);
        }
        std::free(id);
    }
    if (local.empty()) {
        std::fprintf(stderr, "session_manager: no local transport\n");
        return 1;
    }
    char *ids = IceComposeNetworkIdList(int(local.size()), local.data());
    std::printf("SESSION_MANAGER=%s\n", ids);
    std::fflush(stdout);
    std::free(ids);

    std::string input;
    for (;;) {
        // Fixed layout: entry 0 is standard input, then the listeners, then the connections. With
        // 2 listeners these are entries 1 and 2, and the first connection is entry 3.
        std::vector<pollfd> watched{{STDIN_FILENO, POLLIN, 0}};
        for (int i = 0; i < count; ++i) {
            watched.push_back({IceGetListenConnectionNumber(listeners[i]), POLLIN, 0});
        }
        // A snapshot, so that indexes keep matching the poll entries while connections are added
        // or removed. One accepted in this round is polled from the next round on.
        const std::vector<IceConn> connections = manager.connections;
        for (IceConn connection : connections) {
            watched.push_back({IceConnectionNumber(connection), POLLIN, 0});
        }
        if (poll(watched.data(), watched.size(), -1) < 0) {
            // An interrupted poll, for example, is simply repeated with a rebuilt list.
            continue;
        }
        if (watched[0].revents != 0) {
            char buffer[256];
            const ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
            // End of input or a read error leaves the loop and ends the program.
            if (got <= 0) {
                break;
            }
            input.append(buffer, size_t(got));
            // A read may hold several lines or part of one: "save\ncan" runs save and keeps "can"
            // until the rest arrives.
            for (size_t end; (end = input.find('\n')) != std::string::npos; input.erase(0, end + 1)) {
                command(input.substr(0, end));
            }
        }
        for (int i = 0; i < count; ++i) {
            if (watched[1 + i].revents != 0) {
                IceAcceptStatus status;
                // The connection is only accepted here; its handshake and the call of new_client
                // follow from IceProcessMessages in later rounds.
                if (IceConn connection = IceAcceptConnection(listeners[i], &status)) {
                    manager.connections.push_back(connection);
                }
            }
        }
        for (size_t i = 0; i < connections.size(); ++i) {
            if (watched[1 + count + i].revents == 0) {
                continue;
            }
            IceConn connection = connections[i];
            const IceProcessMessagesStatus status = IceProcessMessages(connection, nullptr, nullptr);
            // After this status the connection is already freed, so the pointer may only be
            // compared. The test of gone below keeps IceConnectionStatus and drop away from it.
            bool gone = status == IceProcessMessagesConnectionClosed;
            if (!gone && (status == IceProcessMessagesIOError || IceConnectionStatus(connection) == IceConnectIOError ||
                          IceConnectionStatus(connection) == IceConnectRejected)) {
                drop(connection);
                gone = true;
            }
            if (gone) {
                manager.connections.erase(
                    std::remove(manager.connections.begin(), manager.connections.end(), connection),
                    manager.connections.end());
            }
        }
    }
    IceFreeListenObjs(count, listeners);
    return 0;
}
