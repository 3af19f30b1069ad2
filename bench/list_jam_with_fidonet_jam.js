// Lists a JAM area with the npm package fidonet-jam, the way kvotmsg lists it: every message
// header in number order, decoded, one line per message on standard output.
//
//   node list_jam_with_fidonet_jam.js MODULE_DIRECTORY AREA
'use strict';
const JAM = require(process.argv[2]);
const area = JAM(process.argv[3]);
const options = {defaultEncoding: 'cp437'};
area.readFixedHeaderInfoStruct(function (err) {
  if (err) { console.error(String(err)); process.exit(2); }
  const count = area.fixedHeader.activemsgs;
  const lines = [];
  let n = 1;
  const next = function () {
    if (n > count) {
      process.stdout.write(lines.join('\n') + '\n');
      return;
    }
    area.readHeader(n, function (err, header) {
      if (err) { console.error(String(err)); process.exit(3); }
      const decoded = area.decodeHeader(header, options);
      lines.push([header.MessageNumber, decoded.from, decoded.to, decoded.subj].join(' '));
      n += 1;
      setImmediate(next);  // the package may call back at once: no recursion without end
    });
  };
  next();
});
