#pragma once
// One HTTP connection: the page's files, the room list, the health line
// and the metrics, answered request after request on a strand of its own,
// until it closes or asks for /ws. An upgrade to /ws that is admitted
// (upgrade_admission.h) is handed to a Connection.

#include <boost/asio/ip/tcp.hpp>

namespace vorx::server {

class Server;

void serveHttp(boost::asio::ip::tcp::socket socket, Server& server);

}  // namespace vorx::server
