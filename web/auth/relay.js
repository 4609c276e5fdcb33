// VK sends the browser here with the sign-in result in the address fragment. Hand that text,
// without its "#", to Quorvi's own address scheme. Nothing else of the address is read.
(function () {
    "use strict";
    var fragment = window.location.hash.slice(1);
    var status = document.getElementById("status");
    if (!fragment) {
        status.textContent = "This address holds no sign-in to hand over to Quorvi.";
        return;
    }
    var target = "com.zandel.quorvi://" + fragment;
    // The fragment holds the access token: keep it out of the address bar and the history.
    window.history.replaceState(null, "", window.location.pathname);
    var link = document.getElementById("open");
    link.href = target;
    link.hidden = false;
    window.location.replace(target);
})();
