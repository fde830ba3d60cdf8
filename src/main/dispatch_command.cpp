#include "main/dispatch_command.hpp"

#include <memory>

#include "framework/core/args.hpp"
#include "main/custom_read_file.hpp"
#include "uart/commands.hpp"

namespace qel::host {
namespace {

using framework::Call;
using framework::Result;
using framework::take_bytes;
using framework::take_string;

// The four table commands take app, window and state (which cannot fail), then "path", then
// the command's own argument inside the body. The first argument that cannot be taken
// rejects the call; otherwise the call resolves with the command's result record.
template <class Body>
void table_command(Call& call, Body body) {
  auto state = call.app->state<uart::PortTable>();
  if (!state) return call.reply->reject("the port table is not registered");
  auto path = take_string(call, "path");
  if (!path) return call.reply->reject(path.error());
  Result<uart::InvokeResult> result = body(*state, path.value());
  if (!result) return call.reply->reject(result.error());
  call.reply->resolve(uart::to_json(result.value()));
}

void uart_open(Call& call) {
  table_command(call, [&](uart::PortTable& t, const std::string& path) -> Result<uart::InvokeResult> {
    auto baud = take_string(call, "baudRate");
    if (!baud) return Result<uart::InvokeResult>::failure(baud.error());
    return uart::uart_open(t, path, baud.value());
  });
}

void uart_close(Call& call) {
  table_command(call, [](uart::PortTable& t, const std::string& path) -> Result<uart::InvokeResult> {
    return uart::uart_close(t, path);
  });
}

void uart_send(Call& call) {
  table_command(call, [&](uart::PortTable& t, const std::string& path) -> Result<uart::InvokeResult> {
    auto value = take_bytes(call, "value");
    if (!value) return Result<uart::InvokeResult>::failure(value.error());
    return uart::uart_send(t, path, value.value());
  });
}

void uart_read(Call& call) {
  table_command(call, [&](uart::PortTable& t, const std::string& path) -> Result<uart::InvokeResult> {
    return uart::uart_read(call.window, t, path);
  });
}

void custom_read_file(Call& call) {
  // The read may be long: it runs on a worker and answers from there.
  call.app->tasks().spawn([call]() {
    auto path = take_string(call, "path");
    if (!path) return call.reply->reject(path.error());
    auto text = read_user_file(path.value());
    if (!text) return call.reply->reject(text.error());
    call.reply->resolve(nlohmann::json(std::move(text.value())));
  });
}

}  // namespace

void dispatch_command(Call call) {
  const std::string& name = call.command;
  if (name == "uart_update") {
    call.reply->resolve(nlohmann::json(uart::uart_update()));
  } else if (name == "uart_open") {
    uart_open(call);
  } else if (name == "uart_close") {
    uart_close(call);
  } else if (name == "uart_send") {
    uart_send(call);
  } else if (name == "uart_read") {
    uart_read(call);
  } else if (name == "custom_read_file") {
    custom_read_file(call);
  } else {
    call.reply->reject("command " + name + " not found");
  }
}

framework::Status setup_port_table(framework::App& app) {
  app.manage(std::make_shared<uart::PortTable>());
  return framework::success();
}

}  // namespace qel::host
