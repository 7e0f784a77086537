// A read buffer whose receive tells Asio's reactor when it has drained the socket, so that the
// next read waits for readiness instead of first trying the socket and meeting EAGAIN.
//
// Asio's epoll reactor tries every read at once unless it knows the socket to be empty: it
// learns that from a receive that reports itself "exhausted", and forgets it on the next
// readiness event. Boost 1.81 reports a stream receive exhausted only at the end of the stream,
// so each read after a reply on a kept-alive connection cost one failed recvfrom. A short
// receive empties a TCP socket just as well (the kernel hands over all it holds, up to the
// buffer's size), and Asio's own sends count a short send the same way. Any byte that arrives
// afterwards raises a readiness event, which makes the reactor try the next read at once again,
// so no input is waited for that is already there.
#pragma once

#include <boost/asio/buffer.hpp>
#include <boost/asio/detail/reactive_socket_recv_op.hpp>
#include <boost/version.hpp>

namespace quenlo::http {

// One contiguous buffer, read into like a mutable_buffer.
struct DrainingReadBuffer : boost::asio::mutable_buffer {
  explicit DrainingReadBuffer(boost::asio::mutable_buffer buffer) : mutable_buffer(buffer) {}
};

}  // namespace quenlo::http

// The receive's body as Boost 1.81 has it, but a short receive counts as exhausted. Written
// against that version's reactor; another version falls back to Asio's own receive.
#if BOOST_VERSION == 108100 && defined(BOOST_ASIO_HAS_EPOLL)
template <>
inline boost::asio::detail::reactor_op::status
// NOLINTNEXTLINE(readability-identifier-naming): the member of Asio it replaces
boost::asio::detail::reactive_socket_recv_op_base<quenlo::http::DrainingReadBuffer>::do_perform(
    reactor_op* base) {
  auto* o = static_cast<reactive_socket_recv_op_base*>(base);
  const bool stream = (o->state_ & socket_ops::stream_oriented) != 0;
  if (!socket_ops::non_blocking_recv1(o->socket_, o->buffers_.data(), o->buffers_.size(), o->flags_,
                                      stream, o->ec_, o->bytes_transferred_)) {
    return not_done;
  }
  return stream && o->bytes_transferred_ < o->buffers_.size() ? done_and_exhausted : done;
}
#endif
