// The device record's field table (devicefields.h) and every form a
// record travels in, run there and back on one table of records: the
// agent's device events (fast writer and reader, the JSON reader), its
// configured event, its requests (single and batch, the strict reader),
// the list forms' JSON, CSV and zmifctl's table, and a listing read back as
// zmifctl's address plan.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstring>
#include <string>
#include <vector>

#include "agentproto.h"
#include "devicefields.h"
#include "format.h"
#include "listforms.h"
#include "plan.h"
#include "textforms.h"

namespace {

using zmtools::DeviceField;
using zmtools::FieldKind;
using zmtools::kDeviceFields;

device_info Record(const char* product, const char* serial, const char* mac, int dhcp,
                   const char* ip, const char* netmask, const char* broadcast) {
  device_info device = {};
  std::strncpy(device.product, product, sizeof device.product - 1);
  std::strncpy(device.serial, serial, sizeof device.serial - 1);
  std::strncpy(device.mac, mac, sizeof device.mac - 1);
  device.dhcp = dhcp;
  std::strncpy(device.ip, ip, sizeof device.ip - 1);
  std::strncpy(device.netmask, netmask, sizeof device.netmask - 1);
  std::strncpy(device.broadcast, broadcast, sizeof device.broadcast - 1);
  return device;
}

struct Case {
  const char* name;
  device_info device;
  // The agent's strict reader takes it as a request's record; else the
  // member it names first.
  bool request_ok;
  const char* refused_member;
  // zmifctl apply takes a listing of it as a plan.
  bool plan_ok;
};

const Case kCases[] = {
    {"ordinary",
     Record("KX2", "0E000318", "02:00:5e:10:00:05", 0, "198.18.0.50", "255.255.255.0",
            "198.18.0.255"),
     true, "", true},
    {"DHCP, no broadcast",
     Record("ONSET", "00000001", "02:00:5e:10:00:01", 1, "198.18.0.2", "255.255.0.0", ""), true,
     "", true},
    {"empty fields", Record("", "", "", 0, "", "", ""), false, "device.serial", false},
    {"longest fields",
     Record("FAR CHANT4 ABCDE", "FFFFFFFF", "ff:ff:ff:ff:ff:ff", 1, "255.255.255.255",
            "255.255.255.255", "255.255.255.255"),
     true, "", true},
    {"odd characters in the product",
     Record("\x01\"\\,=;\t\x7f\xff\xc3\xa9 x", "0E000318", "02:00:5e:10:00:05", 0, "198.18.0.50",
            "255.255.255.0", ""),
     true, "", true},
    {"odd characters everywhere",
     Record("=cmd|' /C calc'!A0", "0e00\n318", "02:00:5e:10:00:\x1b", 1, "198.18.0.1\r",
            "\xff\xfe", "-1,\"2\""),
     false, "device.serial", false},
};

const char kAdapter[] = "zmeth0";

// Field by field, with the field's name in a failure, then the whole
// record (the bytes behind every terminator are zero on both sides).
void ExpectSameRecord(const device_info& want, const device_info& got, const char* codec) {
  for (const DeviceField& field : kDeviceFields)
    EXPECT_EQ(zmtools::FieldShown(want, field, "true", "false"),
              zmtools::FieldShown(got, field, "true", "false"))
        << codec << ": field " << field.name;
  EXPECT_EQ(0, std::memcmp(&want, &got, sizeof want)) << codec;
}

zmagent::Event ReadEvent(const std::string& line) {
  zmagent::Event event;
  std::string error;
  EXPECT_EQ('\n', line.back());
  EXPECT_TRUE(zmagent::ParseEvent(line.substr(0, line.size() - 1), &event, &error)) << error;
  return event;
}

adapter_info Adapter() {
  adapter_info adapter = {};
  std::strcpy(adapter.name, kAdapter);
  adapter.use = ADAPTER_USED;
  return adapter;
}

// The record as the list forms' JSON object holds it, read back with a
// JSON parser and the field table.
device_info FromListJson(const std::string& text, std::string* adapter) {
  const nlohmann::json object = nlohmann::json::parse(text);
  device_info device = {};
  for (const DeviceField& field : kDeviceFields) {
    EXPECT_TRUE(object.contains(field.name)) << field.name;
    if (field.kind == FieldKind::kFlag) {
      zmtools::SetFieldFlag(&device, field, object[field.name].get<bool>());
      continue;
    }
    std::string bytes;
    EXPECT_TRUE(zmagent::BytesFromWireText(object[field.name].get<std::string>(), &bytes));
    EXPECT_TRUE(zmtools::SetFieldString(&device, field, bytes)) << field.name;
  }
  *adapter = object["interface"].get<std::string>();
  EXPECT_EQ(kDeviceFields.size() + 1, object.size()) << "members beside the fields and interface";
  return device;
}

// The cells of one line of zmifctl's table, cut where the header's
// headings begin.
std::vector<std::string> TableCells(const std::string& header, const std::string& line) {
  std::vector<size_t> starts;
  size_t at = 0;
  for (const DeviceField& field : kDeviceFields) {
    at = header.find(field.heading, at);
    starts.push_back(at);
  }
  starts.push_back(header.find("Interface", at));
  std::vector<std::string> cells;
  for (size_t i = 0; i < starts.size(); i++) {
    std::string cell = i + 1 < starts.size() ? line.substr(starts[i], starts[i + 1] - starts[i])
                                             : line.substr(std::min(starts[i], line.size()));
    while (!cell.empty() && (cell.back() == ' ' || cell.back() == '\n')) cell.pop_back();
    cells.push_back(cell);
  }
  return cells;
}

TEST(DeviceFields, EveryRecordGoesThroughEveryFormAndBack) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const device_info& device = c.device;

    // The agent's device event: the fast writer, read by the fast reader.
    const std::string line = zmagent::DeviceEventLine(zmagent::EventKind::kDevice, 7, device,
                                                      Adapter());
    ExpectSameRecord(device, ReadEvent(line).device, "device event");
    // The same line with a blank the fast reader leaves to the JSON reader.
    std::string spaced = line;
    spaced.insert(spaced.find("\"device\":") + 9, " ");
    ExpectSameRecord(device, ReadEvent(spaced).device, "device event, JSON reader");
    // Written as a JSON value (configured event).
    setup_check check = {};
    ExpectSameRecord(device, ReadEvent(zmagent::ConfiguredEventLine(8, device, check)).device,
                     "configured event");

    // Requests: the strict reader takes only the library's canonical forms.
    zmagent::Request request;
    zmagent::RequestError error;
    std::string request_line = zmagent::CheckRequestLine(9, device);
    request_line.pop_back();
    EXPECT_EQ(c.request_ok, zmagent::ParseRequest(request_line, &request, &error))
        << error.message;
    if (c.request_ok) {
      ExpectSameRecord(device, request.device, "check request");
      std::string batch_line = zmagent::CheckBatchRequestLine(10, {device, device});
      batch_line.pop_back();
      ASSERT_TRUE(zmagent::ParseRequest(batch_line, &request, &error)) << error.message;
      ASSERT_EQ(2u, request.devices.size());
      device_info without_product = device;
      std::memset(without_product.product, 0, sizeof without_product.product);
      ExpectSameRecord(without_product, request.devices[1], "batch request");
    } else {
      EXPECT_EQ("bad_field", error.reason);
      EXPECT_EQ(0u, error.message.find(c.refused_member)) << error.message;
    }

    // The list forms' JSON (zmifctl --json, the window's export).
    const zmtools::DeviceRow row{device, kAdapter};
    std::string adapter;
    ExpectSameRecord(device, FromListJson(zmtools::DeviceJsonObject(row), &adapter),
                     "list JSON");
    EXPECT_EQ(kAdapter, adapter);

    // zmifctl's table: every cell where its heading is, as safe text.
    const std::string table = zmifctl::FormatDevices(zmifctl::Format::kTable, {row});
    const std::string header = table.substr(0, table.find('\n') + 1);
    const std::vector<std::string> cells = TableCells(header, table.substr(header.size()));
    ASSERT_EQ(kDeviceFields.size() + 1, cells.size());
    for (size_t i = 0; i < kDeviceFields.size(); i++)
      EXPECT_EQ(zmtools::SafeText(zmtools::FieldShown(device, kDeviceFields[i], "Yes", "No")),
                cells[i])
          << kDeviceFields[i].name;
    EXPECT_EQ(kAdapter, cells.back());

    // A listing read back as a plan (zmifctl apply): CSV and JSON alike.
    for (zmifctl::Format form : {zmifctl::Format::kCsv, zmifctl::Format::kJson}) {
      const std::string listing = zmifctl::FormatDevices(form, {row});
      std::vector<zmifctl::PlanRow> plan;
      std::string problem;
      EXPECT_EQ(c.plan_ok, zmifctl::ReadPlan("scan", listing, &plan, &problem))
          << problem << "\n"
          << listing;
      if (!c.plan_ok || plan.size() != 1) continue;
      EXPECT_EQ(zmtools::FieldText(device.serial), plan[0].serial);
      EXPECT_EQ(zmtools::FieldText(device.mac), plan[0].mac);
      EXPECT_EQ(device.dhcp != 0, plan[0].dhcp);
      if (device.dhcp != 0) continue;
      EXPECT_EQ(zmtools::FieldText(device.ip), plan[0].settings.ip);
      EXPECT_EQ(zmtools::FieldText(device.netmask), plan[0].settings.netmask);
      EXPECT_EQ(zmtools::FieldText(device.broadcast), plan[0].settings.broadcast);
    }
  }
}

TEST(DeviceFields, CsvHeaderNamesTheFieldsThenTheAdapter) {
  std::string header;
  for (const DeviceField& field : kDeviceFields) header += std::string(field.name) + ",";
  EXPECT_EQ(header + "interface\n", zmtools::DeviceCsvHeader());
  EXPECT_EQ("product,serial,mac,dhcp,ip,netmask,broadcast,interface\n", header + "interface\n");
}

TEST(DeviceFields, EachFieldLiesInTheRecordWhereTheTableSays) {
  for (const DeviceField& field : kDeviceFields) {
    SCOPED_TRACE(field.name);
    EXPECT_EQ(&field, zmtools::FindDeviceField(field.name));
    EXPECT_LE(field.offset + field.size, sizeof(device_info));
    device_info device = {};
    if (field.kind == FieldKind::kFlag) {
      zmtools::SetFieldFlag(&device, field, true);
      EXPECT_TRUE(zmtools::FieldFlag(device, field));
      continue;
    }
    // The longest text fits, one byte more does not, nor a NUL.
    const std::string longest(field.size - 1, 'x');
    EXPECT_TRUE(zmtools::SetFieldString(&device, field, longest));
    EXPECT_EQ(longest, zmtools::FieldString(device, field));
    EXPECT_FALSE(zmtools::SetFieldString(&device, field, longest + "x"));
    EXPECT_FALSE(zmtools::SetFieldString(&device, field, std::string("a\0b", 3)));
    EXPECT_EQ(longest, zmtools::FieldString(device, field)) << "a refused text changes nothing";
    EXPECT_TRUE(zmtools::SetFieldString(&device, field, "y"));
    const char* bytes = reinterpret_cast<const char*>(&device) + field.offset;
    for (size_t i = 1; i < field.size; i++) EXPECT_EQ('\0', bytes[i]) << "behind the text, " << i;
  }
  EXPECT_EQ(nullptr, zmtools::FindDeviceField("interface"));
}

// A field's filter is the library's filter of that field: the device's own
// value passes it, another value does not.
TEST(DeviceFields, FilterFieldsWithTheLibrarysFilters) {
  const device_info device = kCases[0].device;
  const device_info other = kCases[3].device;
  int filtered = 0;
  for (const DeviceField& field : kDeviceFields) {
    SCOPED_TRACE(field.name);
    const std::string own = zmtools::FieldString(device, field);
    device_filter filter = {};
    if (!zmtools::SetFieldFilter(&filter, field, own.c_str())) {
      EXPECT_EQ(-1, field.filter);
      device_filter none = {};
      EXPECT_EQ(0, std::memcmp(&none, &filter, sizeof filter)) << "nothing set";
      continue;
    }
    filtered++;
    EXPECT_EQ(1, device_passes_filter(&device, &filter));
    EXPECT_EQ(0, device_passes_filter(&other, &filter));
  }
  EXPECT_EQ(4, filtered) << "product, serial, MAC and address";
}

TEST(DeviceFields, OrderFieldsByTheirMeaning) {
  struct OrderCase {
    const char* field;
    const char* text;
    bool number;
    unsigned long long value;
  };
  const OrderCase kOrders[] = {
      {"serial", "0000000A", true, 10},        {"serial", "0e000318", true, 0x0E000318},
      {"serial", "", false, 0},                {"serial", "12G4", false, 0},
      {"mac", "02:00:5e:10:00:0a", true, 0x02005E10000Aull},
      {"mac", "02-00-5E-10-00-0A", true, 0x02005E10000Aull},
      {"mac", "0200.5e10.000a", true, 0x02005E10000Aull},
      {"ip", "198.18.0.10", true, 0xC612000Aull}, {"ip", "198.18.0", false, 0},
      {"netmask", "255.255.255.0", true, 0xFFFFFF00ull}, {"product", "KX2", false, 0},
  };
  for (const OrderCase& c : kOrders) {
    SCOPED_TRACE(std::string(c.field) + " " + c.text);
    const DeviceField* field = zmtools::FindDeviceField(c.field);
    ASSERT_NE(nullptr, field);
    device_info device = {};
    ASSERT_TRUE(zmtools::SetFieldString(&device, *field, c.text));
    unsigned long long number = 0;
    EXPECT_EQ(c.number, zmtools::FieldNumber(device, *field, &number));
    if (c.number) {
      EXPECT_EQ(c.value, number);
    }
  }
}

}  // namespace
