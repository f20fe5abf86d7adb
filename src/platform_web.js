// The JavaScript half of platform_web.cpp, linked into the engine's loader. The worker script
// gives the module a `vorkinInput` object (web/src/channel.js) before the module starts.
mergeInto(LibraryManager.library, {
  vorkin_web_read: function (buf, maxChars) {
    return Module["vorkinInput"].read(HEAPU8, buf, maxChars);
  },
  vorkin_web_waiting: function () {
    return Module["vorkinInput"].waiting() ? 1 : 0;
  },
  vorkin_web_sleep: function (ms) {
    Module["vorkinInput"].sleep(ms);
  },
});
