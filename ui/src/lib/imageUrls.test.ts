import { describe, expect, test } from "vitest";
import { app_icon_url, clip_image_url } from "./imageUrls";

const base = "clipimg://localhost/";

describe("image urls", () => {
  test.each([
    ["thumb", 12, "clipimg://localhost/thumb/12"],
    ["full", 0, "clipimg://localhost/full/0"],
    ["link", 9007199254740991, "clipimg://localhost/link/9007199254740991"],
  ] as const)("%s of %i", (kind, id, url) => {
    expect(clip_image_url(base, kind, { id })).toBe(url);
  });

  test.each([
    ["firefox", "firefox"],
    ["my app", "my%20app"],
    ["a/b?c#d&e", "a%2Fb%3Fc%23d%26e"],
    ["keep-_.!~*'()", "keep-_.!~*'()"],
    ["ünï", "%C3%BCn%C3%AF"],
  ])("icon of %j", (bundle, encoded) => {
    expect(app_icon_url(base, bundle)).toBe(`${base}icon/${encoded}`);
  });
});
