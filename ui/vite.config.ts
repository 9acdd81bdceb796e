import { defineConfig } from "vitest/config";

export default defineConfig({
  build: {
    outDir: "dist",
    emptyOutDir: true,
    // The shell serves the page from inside the program: one script, one style sheet.
    modulePreload: { polyfill: false },
    cssCodeSplit: false,
    target: "es2022",
  },
  test: {
    include: ["src/**/*.test.ts"],
    environment: "node",
  },
});
